// Times runTool inside a running process, as a page that has loaded the
// tools runs them on a click:
//   node bench/wasm.mjs [--times] TOOLS_FOLDER RUNS FOLDER TOOL ARGUMENT...
// The folder's files are read once. Each run makes a fresh instance of the
// compiled module, hands it the files, runs the tool and collects what it
// wrote; the first run, which also fetches and compiles the module, is not
// counted. Prints the median in seconds, or with --times every run's time
// in seconds as a JSON array.
//
// Each run should go in a process of its own, as lean as the page's worker:
// every instance's memory counts towards the engine's external memory, whose
// collections then cost in proportion to all the process holds (in a
// process that also holds a browser's driver, apexgauge's runs took twice
// their time).
import fs from 'fs';
import path from 'path';
import { fileURLToPath, pathToFileURL } from 'url';

// The files of `folder` as runTool takes them: { name: Uint8Array }.
export function folderFiles(folder) {
    const files = {};
    for (const name of fs.readdirSync(folder)) files[name] = new Uint8Array(fs.readFileSync(path.join(folder, name)));
    return files;
}

// `runs` timed runs of `tool` in the build at `tools`, after one that is not
// timed; resolves to their times in seconds, in the order run, and what the
// last run gave.
export async function timeRunTool(tools, runs, files, tool, args) {
    const { runTool } = await import(pathToFileURL(path.join(tools, 'polytools.js')).href);
    const options = { toolsUrl: tools };
    let result = await runTool(tool, args, files, options);
    const times = [];
    for (let k = 0; k < runs; ++k) {
        const start = performance.now();
        result = await runTool(tool, args, files, options);
        times.push((performance.now() - start) / 1000);
    }
    return { times, result };
}

export function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const all = process.argv[2] === '--times';
    const [tools, runs, folder, tool, ...args] = process.argv.slice(all ? 3 : 2);
    const { times } = await timeRunTool(tools, Number(runs), folderFiles(folder), tool, args);
    console.log(all ? JSON.stringify(times) : median(times));
}
