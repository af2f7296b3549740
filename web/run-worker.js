// The page's runs, off its main thread: a run reads the files it is handed
// from the store, runs the tool on a fresh instance, and stages what the tool
// wrote under the run's own keys; only the page moves staged files into the
// folder, so a run stopped part way (Cancel ends this worker) changes
// nothing there. "Download all" packs the folder into one zip here too.
import { runTool } from './polytools.js';
import { openStore } from './store.js';
import { zipSync } from './vendor/fflate/esm/browser.js';
import { FILE, STAGED } from './keys.js';

// The store the page chose, opened on the first message.
let opened = null;

async function bytesOf(store, key) {
    const blob = await store.get(key);
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

async function run({ id, tool, args, inputs }) {
    const store = await opened;
    const files = {};
    for (const name of inputs) {
        // A name that ends in '/' is a folder the run needs: it holds
        // nothing the run may open, so it goes in empty.
        files[name] = name.endsWith('/') ? new Uint8Array() : await bytesOf(store, FILE + name);
    }
    const result = await runTool(tool, args, files);
    const written = [];
    for (const [name, bytes] of Object.entries(result.files)) {
        await store.put(`${STAGED}${id}:${name}`, bytes);
        written.push({ name, size: bytes.length });
    }
    return { status: result.status, stdout: result.stdout, written };
}

async function zip({ names }) {
    const store = await opened;
    const files = {};
    for (const name of names) files[name] = await bytesOf(store, FILE + name);
    const packed = zipSync(files, { level: 6 });
    return { zip: new Blob([packed], { type: 'application/zip' }) };
}

const JOBS = { run, zip };

self.addEventListener('message', async ({ data }) => {
    opened ??= openStore(data.store);
    try {
        self.postMessage({ ok: true, ...(await JOBS[data.job](data)) });
    } catch (error) {
        self.postMessage({ ok: false, error: String(error?.message ?? error) });
    }
});
