// The page's runs, off its main thread: a run reads the files it is handed
// from the store, runs the tool on a fresh instance, and writes what the tool
// wrote under the run's own keys; only the page takes those into the
// folder, so a run stopped part way (Cancel ends this worker) changes
// nothing there. "Download all" packs the folder into one zip here too.
import { runTool } from './polytools.js';
import { openStore } from './store.js';
import { zipSync } from './vendor/fflate/esm/browser.js';
import { fileKey } from './keys.js';

// The store the page chose, opened on the first message.
let opened = null;

async function bytesOf(store, key) {
    const blob = await store.get(key);
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

// `inputs` holds [name, key] pairs: the key of a file in the store, or null
// for a folder the run needs.
async function run({ id, tool, args, inputs }) {
    const store = await opened;
    const files = {};
    // A folder holds nothing the run may open, so it goes in empty.
    for (const [name, key] of inputs) files[name] = key === null ? new Uint8Array() : await bytesOf(store, key);
    const result = await runTool(tool, args, files);
    const written = [];
    try {
        for (const [name, bytes] of Object.entries(result.files)) {
            await store.put(fileKey(id, name), bytes);
            written.push({ name, size: bytes.length });
        }
    } catch (error) {
        // The tool ran; what it wrote could not be kept.
        return { status: result.status, stdout: result.stdout, written: null, notKept: { name: error?.name, message: String(error?.message ?? error) } };
    }
    return { status: result.status, stdout: result.stdout, written };
}

// `entries` holds [name, key] pairs.
async function zip({ entries }) {
    const store = await opened;
    const files = {};
    for (const [name, key] of entries) files[name] = await bytesOf(store, key);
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
