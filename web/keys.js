// How the page names what it keeps in its store: each version of a file
// under a key of its own (so a new version is written beside the one it
// replaces, never over it), and the folder's list, which says which
// versions are the folder's files and which are kept for Undo.
export const FILE = 'file:';
export const LIST = 'list';

// The key of the version of `name` that change `id` (an intake or a run)
// writes.
export const fileKey = (id, name) => `${FILE}${id}:${name}`;

// The change that wrote the version under `key`; the page's first keys,
// FILE and a name alone, give a part of the name, which no change holds.
export const changeOf = (key) => key.slice(FILE.length).split(':')[0];
