// The page's own storage: named blobs kept by the browser across reloads and
// closed tabs, in the origin private file system, or in IndexedDB where that
// is missing. The page chooses and its workers open the kind it chose (a
// browser may offer a kind to one and not the other); both kinds answer the
// same calls, and a read gives a Blob, which the browser keeps on disk
// rather than in the page's memory.

const FOLDER = 'polytools';

// A key may hold any character; a file of the private file system may not
// hold '/', so each key is one escaped name there.
const fileName = (key) => encodeURIComponent(key);
const keyOf = (name) => decodeURIComponent(name);

async function privateFileSystem() {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle(FOLDER, { create: true });
    const handle = async (key) => {
        try {
            return await folder.getFileHandle(fileName(key));
        } catch {
            return null;
        }
    };
    return {
        kind: 'opfs',
        name: 'the private file system',
        async get(key) {
            const file = await handle(key);
            return file ? file.getFile() : null;
        },
        // The writable stream commits on close, all at once: a reader never
        // sees half a file, and a write that fails (the storage full) leaves
        // the file as it was.
        async put(key, data) {
            const file = await folder.getFileHandle(fileName(key), { create: true });
            const writable = await file.createWritable();
            try {
                await writable.write(data);
                await writable.close();
            } catch (error) {
                await writable.abort().catch(() => {});
                throw error;
            }
        },
        async remove(key) {
            await folder.removeEntry(fileName(key)).catch(() => {});
        },
        async keys() {
            const found = [];
            for await (const name of folder.keys()) found.push(keyOf(name));
            return found;
        },
    };
}

function request(operation) {
    return new Promise((resolve, reject) => {
        operation.onsuccess = () => resolve(operation.result);
        operation.onerror = () => reject(operation.error);
    });
}

async function indexedDatabase() {
    const open = indexedDB.open(FOLDER, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('blobs');
    const database = await request(open);
    const blobs = (mode) => database.transaction('blobs', mode).objectStore('blobs');
    return {
        kind: 'indexeddb',
        name: 'IndexedDB',
        async get(key) {
            return (await request(blobs('readonly').get(key))) ?? null;
        },
        async put(key, data) {
            await request(blobs('readwrite').put(data instanceof Blob ? data : new Blob([data]), key));
        },
        async remove(key) {
            await request(blobs('readwrite').delete(key));
        },
        async keys() {
            return (await request(blobs('readonly').getAllKeys())).map(String);
        },
    };
}

// The store of `kind` ('opfs' or 'indexeddb', as a store's `kind` says), or
// the best this browser has.
export async function openStore(kind) {
    if (kind === 'indexeddb') return indexedDatabase();
    if (kind === 'opfs') return privateFileSystem();
    if (globalThis.navigator?.storage?.getDirectory) {
        try {
            const store = await privateFileSystem();
            // A browser may have the call and still refuse it (a private
            // window); a first write tells.
            await store.put('.probe', new Uint8Array());
            return store;
        } catch {
            // falls back below
        }
    }
    return indexedDatabase();
}
