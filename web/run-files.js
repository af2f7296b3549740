// What a run is handed: the files of the working folder it may open, and
// the folders they stand in, and nothing else. A tool opens the names its
// command line gives, the names it derives from them (outputs, meshport's
// OFF name, a temporary beside an output) and, for skinwrap, its texture
// names; every argument is taken for each of these, so a name is never
// missed, and the few extra names cost nothing when no such file is there.

// The cut-four-then-append rule of the default output names.
function cutFour(name) {
    return name.length < 4 ? name : name.slice(0, -4);
}

function derivedNames(word) {
    const text = `${word}.txt`;
    const names = [word, text, `${cutFour(text)}.off`, `${cutFour(word)}.off`, `${word}.wrl`];
    for (const suffix of ['.color.wrl', '.texture.wrl', '.smooth.wrl']) {
        names.push(cutFour(word) + suffix, `${cutFour(word)}${suffix}.wrl`);
    }
    return names;
}

// A name as the folder holds it: relative, without '.' or empty parts;
// null when it leaves the folder.
export function folderName(name) {
    const parts = [];
    for (const part of name.split('/')) {
        if (part === '' || part === '.') continue;
        if (part === '..') {
            if (!parts.length) return null;
            parts.pop();
        } else {
            parts.push(part);
        }
    }
    return parts.length ? parts.join('/') : null;
}

// The folders `name` stands in: 'a', 'a/b' for 'a/b/c'.
function foldersAbove(name) {
    const parts = name.split('/');
    return parts.slice(1).map((part, k) => parts.slice(0, k + 1).join('/'));
}

// The names to hand a run of `args` on a folder holding `names` (a Set of
// file names); a folder is handed as its name and '/'.
export function filesForRun(args, names) {
    const folders = new Set([...names].flatMap(foldersAbove));
    const handed = new Set();
    for (const arg of args) {
        for (const derived of derivedNames(arg)) {
            const name = folderName(derived);
            if (name === null) continue;
            if (names.has(name)) handed.add(name);
            for (const folder of [...foldersAbove(name), name]) {
                if (folders.has(folder)) handed.add(`${folder}/`);
            }
        }
    }
    return [...handed].sort();
}
