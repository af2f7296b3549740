// Times runTool inside a running process, as a page that has loaded the
// tools runs them on a click:
//   node bench/wasm.mjs TOOLS_FOLDER RUNS FOLDER TOOL ARGUMENT...
// The folder's files are read once. Each run makes a fresh instance of the
// compiled module, hands it the files, runs the tool and collects what it
// wrote; the first run, which also fetches and compiles the module, is not
// counted. Prints the median in seconds.
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [tools, runs, folder, tool, ...args] = process.argv.slice(2);
const { runTool } = await import(pathToFileURL(path.join(tools, 'polytools.js')).href);
const files = {};
for (const name of fs.readdirSync(folder)) files[name] = new Uint8Array(fs.readFileSync(path.join(folder, name)));
const options = { toolsUrl: tools };

await runTool(tool, args, files, options);
const times = [];
for (let k = 0; k < Number(runs); ++k) {
    const start = performance.now();
    await runTool(tool, args, files, options);
    times.push((performance.now() - start) / 1000);
}
times.sort((a, b) => a - b);
const middle = times.length >> 1;
console.log(times.length % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2);
