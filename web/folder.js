// The working folder: its list of files (name, size, where it came from) in
// the page's memory, the files themselves in the store, and the runs that
// can still be undone. Every change is written through to the store, so a
// reload finds the folder as it was left.
import { openStore } from './store.js';
import { FILE, KEPT, LIST, STAGED } from './keys.js';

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

export async function openFolder() {
    const store = await openStore();
    const saved = await store.get(LIST);
    const list = saved ? JSON.parse(await saved.text()) : { files: [], undo: [] };
    const files = new Map(list.files);
    let undo = list.undo;

    // What a stopped run or an interrupted commit left behind: staged files
    // of no run, kept versions of no undo entry.
    const wanted = new Set(undo.flatMap((entry) => entry.changes.filter((c) => c.kept).map((c) => c.kept)));
    for (const key of await store.keys()) {
        if (key.startsWith(STAGED) || (key.startsWith(KEPT) && !wanted.has(key)) || key === '.probe') await store.remove(key);
        else if (key.startsWith(FILE) && !files.has(key.slice(FILE.length))) await store.remove(key);
    }

    // One change at a time, in the order asked.
    let queue = Promise.resolve();
    const serial = (change) => {
        const done = queue.then(change);
        queue = done.catch(() => {});
        return done;
    };
    const save = () => store.put(LIST, new Blob([JSON.stringify({ files: [...files], undo })]));
    const move = async (from, to) => {
        await store.put(to, await store.get(from));
        await store.remove(from);
    };

    return {
        // Which store, for the workers to open the same, and its name.
        storage: store.kind,
        storageName: store.name,
        names: () => [...files.keys()],
        has: (name) => files.has(name),
        info: (name) => files.get(name),
        blob: (name) => store.get(FILE + name),
        undoable: () => undo.map((entry) => entry.command),
        add: (name, data, from) =>
            serial(async () => {
                await store.put(FILE + name, data);
                files.set(name, { size: data.size ?? data.length, from });
                await save();
            }),
        remove: (name) =>
            serial(async () => {
                files.delete(name);
                await save();
                await store.remove(FILE + name);
            }),
        clear: () =>
            serial(async () => {
                files.clear();
                undo = [];
                await save();
                for (const key of await store.keys()) if (key !== LIST) await store.remove(key);
            }),
        // Takes in what run `id` staged: a replaced file is kept for Undo.
        commitRun: (id, command, written, from) =>
            serial(async () => {
                const changes = [];
                for (const { name, size } of written) {
                    const before = files.get(name) ?? null;
                    let kept = null;
                    if (before) {
                        kept = `${KEPT}${id}:${name}`;
                        await move(FILE + name, kept);
                    }
                    await move(`${STAGED}${id}:${name}`, FILE + name);
                    files.set(name, { size, from });
                    changes.push({ name, before, kept });
                }
                undo.push({ id, command, changes });
                const dropped = undo.splice(0, Math.max(0, undo.length - UNDO_RUNS));
                await save();
                for (const entry of dropped) for (const change of entry.changes) if (change.kept) await store.remove(change.kept);
            }),
        discardRun: (id, written) =>
            serial(async () => {
                const staged = written ? written.map(({ name }) => `${STAGED}${id}:${name}`) : (await store.keys()).filter((key) => key.startsWith(`${STAGED}${id}:`));
                for (const key of staged) await store.remove(key);
            }),
        // Puts back what the latest run changed; returns its command line.
        undo: () =>
            serial(async () => {
                const entry = undo.pop();
                if (!entry) return null;
                for (const { name, before, kept } of entry.changes.reverse()) {
                    if (kept) {
                        await move(kept, FILE + name);
                        files.set(name, before);
                    } else {
                        files.delete(name);
                        await store.remove(FILE + name);
                    }
                }
                await save();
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
