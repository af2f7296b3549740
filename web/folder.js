// The working folder: its list of files (name, size, where it came from,
// the key of its version in the store) in the page's memory, the versions
// themselves in the store, and the runs that can still be undone. A change
// writes its new versions under keys of their own first and then the list,
// in one write that switches the folder from before to after; so when the
// browser's storage fails part way, the folder, in memory and across a
// reload, is as it was before the change.
import { openStore } from './store.js';
import { FILE, LIST, fileKey } from './keys.js';

// Runs that Undo can take back, the latest last.
export const UNDO_RUNS = 10;

// `name (2).ext`, `name (3).ext`, ...: the first such name not in `taken`.
export function freeName(name, taken) {
    const slash = name.lastIndexOf('/') + 1;
    const dot = name.indexOf('.', slash + 1);
    const stem = dot < 0 ? name : name.slice(0, dot);
    const extension = dot < 0 ? '' : name.slice(dot);
    for (let k = 2; ; ++k) {
        const candidate = `${stem} (${k})${extension}`;
        if (!taken.has(candidate)) return candidate;
    }
}

// A name for a change, unique among the changes of every page of this
// browser that shares the store: the time, and a random part for changes
// of the same millisecond.
export function newChangeId() {
    return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

export async function openFolder() {
    const store = await openStore();
    const saved = await store.get(LIST);
    const list = saved ? JSON.parse(await saved.text()) : { files: [], undo: [] };
    let files = new Map(list.files);
    let undo = list.undo;
    // The page's first lists keyed each file by its name alone, and a
    // version kept for Undo by `kept`.
    for (const [name, file] of files) file.key ??= FILE + name;
    for (const change of undo.flatMap((entry) => entry.changes)) if (change.before) change.before.key ??= change.kept;

    // The versions the list names: the files, and what Undo puts back.
    const named = () => new Set([...files.values(), ...undo.flatMap((entry) => entry.changes.map((change) => change.before).filter(Boolean))].map((file) => file.key));
    // Removes the keys of `keys` that the list does not name; what a failure
    // leaves behind here is removed at the next opening.
    const sweep = async (keys) => {
        const kept = named();
        for (const key of keys) if (key !== LIST && !kept.has(key)) await store.remove(key).catch(() => {});
    };
    // What a stopped run or a failed change left behind.
    await sweep(await store.keys());

    // One change at a time, in the order asked.
    let queue = Promise.resolve();
    const serial = (change) => {
        const done = queue.then(change);
        queue = done.catch(() => {});
        return done;
    };
    // The one write that makes a change: until it is done, the folder is
    // the one before.
    const switchTo = async (nextFiles, nextUndo) => {
        const before = named();
        await store.put(LIST, new Blob([JSON.stringify({ files: [...nextFiles], undo: nextUndo })]));
        files = nextFiles;
        undo = nextUndo;
        await sweep(before);
    };

    return {
        // Which store, for the workers to open the same, and its name.
        storage: store.kind,
        storageName: store.name,
        names: () => [...files.keys()],
        has: (name) => files.has(name),
        info: (name) => files.get(name),
        // The store's key of a file, for a worker to read it.
        key: (name) => files.get(name)?.key ?? null,
        blob: (name) => (files.has(name) ? store.get(files.get(name).key) : Promise.resolve(null)),
        undoable: () => undo.map((entry) => entry.command),
        // Adds `entries` ({ name, data, from }; a taken name is replaced),
        // all of them or, when the storage fails, none.
        addAll: (entries) =>
            serial(async () => {
                const id = newChangeId();
                const written = [];
                try {
                    const next = new Map(files);
                    for (const { name, data, from } of entries) {
                        const key = fileKey(id, name);
                        written.push(key);
                        await store.put(key, data);
                        next.set(name, { size: data.size ?? data.length, from, key });
                    }
                    await switchTo(next, undo);
                } catch (error) {
                    await sweep(written);
                    throw error;
                }
            }),
        remove: (name) =>
            serial(async () => {
                const next = new Map(files);
                next.delete(name);
                await switchTo(next, undo);
            }),
        clear: () =>
            serial(async () => {
                await switchTo(new Map(), []);
                await sweep(await store.keys());
            }),
        // Takes in what run `id` wrote (each file under fileKey(id, name)):
        // a replaced version is kept for Undo.
        commitRun: (id, command, written, from) =>
            serial(async () => {
                const next = new Map(files);
                const changes = written.map(({ name, size }) => {
                    next.set(name, { size, from, key: fileKey(id, name) });
                    return { name, before: files.get(name) ?? null };
                });
                await switchTo(next, [...undo, { id, command, changes }].slice(-UNDO_RUNS));
            }),
        // Throws away what run `id` wrote and the folder did not take in.
        discardRun: (id) =>
            serial(async () => {
                const prefix = fileKey(id, '');
                await sweep((await store.keys()).filter((key) => key.startsWith(prefix)));
            }),
        // Puts back what the latest run changed; returns its command line.
        undo: () =>
            serial(async () => {
                const entry = undo.at(-1);
                if (!entry) return null;
                const next = new Map(files);
                for (const { name, before } of [...entry.changes].reverse()) {
                    if (before) next.set(name, before);
                    else next.delete(name);
                }
                await switchTo(next, undo.slice(0, -1));
                return entry.command;
            }),
        async usage() {
            const estimate = await navigator.storage?.estimate?.().catch(() => null);
            let bytes = 0;
            for (const { size } of files.values()) bytes += size;
            return { bytes, used: estimate?.usage ?? null, quota: estimate?.quota ?? null };
        },
    };
}
