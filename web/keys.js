// How the page names what it keeps in its store: the folder's files, the
// files a run wrote before the page takes them in, the versions a run
// replaced (kept for Undo), and the folder's list itself.
export const FILE = 'file:';
export const STAGED = 'staged:';
export const KEPT = 'kept:';
export const LIST = 'list';
