// The working folder: its list of files (name, size, where it came from,
// the key of its version in the store), the versions themselves in the
// store, and the runs that can still be undone. A change writes its new
// versions under keys of their own first and then the list, in one write
// that switches the folder from before to after; so when the browser's
// storage fails part way, the folder, in memory and across a reload, is as
// it was before the change.
//
// Every page of the origin shares the store, so two tabs share the folder:
// a change takes the folder's lock and makes itself on the list as the
// store holds it then, not on the page's own view of it; and a change that
// writes versions the list does not name yet holds a lock of its own until
// the list names them or they are thrown away, so that no other page takes
// them for what a stopped run left behind.
import { openStore } from './store.js';
import { FILE, LIST, changeOf, fileKey } from './keys.js';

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

// The locks every page of the origin takes: the folder's, for a change of
// its list, and a change's own, while it writes its versions. Browsers
// without Web Locks (before 2022) get no guard across pages: there the
// folder is safe in one tab at a time only.
const FOLDER_LOCK = 'polytools-folder';
const CHANGE_LOCK = 'polytools-change-';
// Where a page says it changed the folder, for the others to show it.
const CHANNEL = 'polytools-folder';
const locks = globalThis.navigator?.locks ?? null;

const underFolderLock = (work) => (locks ? locks.request(FOLDER_LOCK, work) : work());

// Runs `work` while holding change `id`'s lock: the versions it writes are
// kept from every page's sweep until `work` ends.
export const holdingChange = (id, work) => (locks ? locks.request(CHANGE_LOCK + id, work) : work());

// The changes whose lock some page holds now.
async function changesInProgress() {
    if (!locks) return new Set();
    const { held = [] } = await locks.query();
    return new Set(
        held
            .map((lock) => lock.name)
            .filter((name) => name.startsWith(CHANGE_LOCK))
            .map((name) => name.slice(CHANGE_LOCK.length)),
    );
}

async function readList(store) {
    const saved = await store.get(LIST);
    const list = saved ? JSON.parse(await saved.text()) : { files: [], undo: [] };
    const files = new Map(list.files);
    // The page's first lists keyed each file by its name alone, and a
    // version kept for Undo by `kept`.
    for (const [name, file] of files) file.key ??= FILE + name;
    for (const change of list.undo.flatMap((entry) => entry.changes)) if (change.before) change.before.key ??= change.kept;
    return { files, undo: list.undo };
}

// The versions a list names: the files, and what Undo puts back.
function named({ files, undo }) {
    return new Set([...files.values(), ...undo.flatMap((entry) => entry.changes.map((change) => change.before).filter(Boolean))].map((file) => file.key));
}

// Under the folder's lock, with `list` the latest: removes the versions of
// `keys` the list does not name, but for those of a change still writing in
// some page. The keys are found before the locks are asked about: a version
// there was begun under its change's lock, which is either held still or
// gone with its change, whose list is then `list`.
async function sweep(store, list, keys, spare = true) {
    const inProgress = spare ? await changesInProgress() : new Set();
    const kept = named(list);
    for (const key of keys) {
        if (key.startsWith(FILE) && !kept.has(key) && !inProgress.has(changeOf(key))) await store.remove(key).catch(() => {});
    }
}

export async function openFolder() {
    const store = await openStore();
    // What a stopped run or a failed change left behind, in any page.
    let view = await underFolderLock(async () => {
        const latest = await readList(store);
        await sweep(store, latest, await store.keys());
        return latest;
    });

    // One change at a time, in the order asked.
    let queue = Promise.resolve();
    const serial = (change) => {
        const done = queue.then(change);
        queue = done.catch(() => {});
        return done;
    };
    const channel = globalThis.BroadcastChannel ? new BroadcastChannel(CHANNEL) : null;
    let onChange = () => {};
    if (channel) {
        channel.onmessage = () =>
            serial(async () => {
                view = await readList(store);
                onChange();
            });
    }
    // A change: `make` turns the latest list into the next ([next, result];
    // no next, no change), and the one write of the list makes it: until it
    // is done, the folder is the one before. The versions only the list
    // before named go then; with `sweepAll`, all it does not name.
    const change = (make, { sweepAll = false } = {}) =>
        serial(() =>
            underFolderLock(async () => {
                const latest = await readList(store);
                view = latest;
                const [next, result] = make(latest);
                if (!next) return result;
                await store.put(LIST, new Blob([JSON.stringify({ files: [...next.files], undo: next.undo })]));
                view = next;
                await sweep(store, next, sweepAll ? await store.keys() : named(latest), sweepAll);
                channel?.postMessage('changed');
                return result;
            }),
        );
    // Throws away versions of `keys` that the folder did not take in; the
    // change that wrote them holds its lock still.
    const discard = (keys) => underFolderLock(async () => sweep(store, await readList(store), keys, false));

    return {
        // Which store, for the workers to open the same, and its name.
        storage: store.kind,
        storageName: store.name,
        // Calls `callback` when another page changed the folder.
        watch: (callback) => {
            onChange = callback;
        },
        names: () => [...view.files.keys()],
        has: (name) => view.files.has(name),
        info: (name) => view.files.get(name),
        // The store's key of a file, for a worker to read it.
        key: (name) => view.files.get(name)?.key ?? null,
        blob: (name) => (view.files.has(name) ? store.get(view.files.get(name).key) : Promise.resolve(null)),
        undoable: () => view.undo.map((entry) => entry.command),
        // Adds `entries` ({ name, data, from, replaces }: the key of the
        // version it replaces, or null), all of them or, when the storage
        // fails, none; returns their names. A name another page took
        // meanwhile is kept beside, as `name (2).ext`: nothing is replaced
        // that was not asked about.
        addAll: (entries) => {
            const id = newChangeId();
            return holdingChange(id, async () => {
                const added = [];
                try {
                    for (const { name, data, from, replaces = null } of entries) {
                        const key = fileKey(id, name);
                        added.push({ name, replaces, file: { size: data.size ?? data.length, from, key } });
                        await store.put(key, data);
                    }
                    return await change((latest) => {
                        const files = new Map(latest.files);
                        const names = added.map(({ name, replaces, file }) => {
                            const target = (files.get(name)?.key ?? null) === replaces ? name : freeName(name, new Set(files.keys()));
                            files.set(target, file);
                            return target;
                        });
                        return [{ files, undo: latest.undo }, names];
                    });
                } catch (error) {
                    await discard(added.map(({ file }) => file.key));
                    throw error;
                }
            });
        },
        remove: (name) =>
            change((latest) => {
                const files = new Map(latest.files);
                files.delete(name);
                return [{ files, undo: latest.undo }];
            }),
        clear: () => change(() => [{ files: new Map(), undo: [] }], { sweepAll: true }),
        // Takes in what run `id` wrote (each file under fileKey(id, name)),
        // called while the run holds its change: a replaced version is kept
        // for Undo.
        commitRun: (id, command, written, from) =>
            change((latest) => {
                const files = new Map(latest.files);
                const changes = written.map(({ name, size }) => {
                    files.set(name, { size, from, key: fileKey(id, name) });
                    return { name, before: latest.files.get(name) ?? null };
                });
                return [{ files, undo: [...latest.undo, { id, command, changes }].slice(-UNDO_RUNS) }];
            }),
        // Throws away what run `id` wrote and the folder did not take in.
        discardRun: async (id) => {
            const prefix = fileKey(id, '');
            await discard((await store.keys()).filter((key) => key.startsWith(prefix)));
        },
        // Puts back what the folder's latest run changed; returns its
        // command line.
        undo: () =>
            change((latest) => {
                const entry = latest.undo.at(-1);
                if (!entry) return [null, null];
                const files = new Map(latest.files);
                for (const { name, before } of [...entry.changes].reverse()) {
                    if (before) files.set(name, before);
                    else files.delete(name);
                }
                return [{ files, undo: latest.undo.slice(0, -1) }, entry.command];
            }),
        async usage() {
            const estimate = await navigator.storage?.estimate?.().catch(() => null);
            let bytes = 0;
            for (const { size } of view.files.values()) bytes += size;
            return { bytes, used: estimate?.usage ?? null, quota: estimate?.quota ?? null };
        },
    };
}
