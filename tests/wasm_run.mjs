// Runs a tool of the WebAssembly build on the files of the current folder,
// as a command of its own: node wasm_run.mjs TOOLS_FOLDER TOOL ARGUMENT...
// The folder's regular files (and its subfolders) go into the run's working
// folder through runTool, as a page hands them over; the files the run
// created or wrote are written back, its standard output printed byte for
// byte, and its status is the exit status (-1 as 255). TOOL may be a test
// build (TOOL-faults), which sees this process's POLYTOOLS_FAULT.
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [tools, tool, ...args] = process.argv.slice(2);
const { runTool } = await import(pathToFileURL(path.join(tools, 'polytools.js')).href);

function gather(folder, prefix, files) {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const name = prefix + entry.name;
        if (entry.isDirectory()) {
            files[`${name}/`] = new Uint8Array();
            gather(path.join(folder, entry.name), `${name}/`, files);
        } else if (entry.isFile()) {
            files[name] = new Uint8Array(fs.readFileSync(path.join(folder, entry.name)));
        }
    }
    return files;
}

const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => name == 'POLYTOOLS_FAULT'));
const result = await runTool(tool, args, gather('.', '', {}), { toolsUrl: tools, env });
for (const [name, data] of Object.entries(result.files)) {
    fs.mkdirSync(path.dirname(name), { recursive: true });
    fs.writeFileSync(name, data);
}
process.stdout.write(result.stdout);
process.exitCode = result.status & 255;
