// Put at the end of the WebAssembly build's glue, where its in-memory file
// system (FS and MEMFS) is in scope, before any file is opened. What a run
// needs of it beyond what it does, for web/polytools.js (runTool):
// - a name is walked as the kernel walks it, with its limits;
// - a name that ends in "/" names a folder, as the kernel has it;
// - a file's storage grows in place where the engine can, else doubles;
// - a caller's bytes become a file without a copy (lendFile), and the files
//   the run created, wrote or truncated are found by what happened to them,
//   not by comparing bytes (changedFiles).

// This C library's numbers (its errno.h and fcntl.h).
var ENOTDIR_HERE = 54;
var EISDIR_HERE = 31;
var ENAMETOOLONG_HERE = 37;
var O_CREAT_HERE = 64;
var AT_FDCWD_HERE = -100;
// The kernel's limits: bytes to a name's component, and to a whole name
// with its closing zero.
var NAME_MAX_HERE = 255;
var PATH_MAX_HERE = 4096;

// Every name a call passes: the kernel refuses a whole name that does not
// fit PATH_MAX before it looks at any part, counted in the caller's bytes.
var readName = SYSCALLS.getStr;
SYSCALLS.getStr = function (address) {
    var end = address;
    while (HEAPU8[end] != 0) end++;
    if (end - address >= PATH_MAX_HERE) throw new FS.ErrnoError(ENAMETOOLONG_HERE);
    return readName(address);
};

// ".." of a folder, also of the root of a file system mounted on another.
function parentFolder(node) {
    while (FS.isRoot(node) && node !== FS.root) node = lookupWholePath(node.mount.mountpoint, { follow_mount: false }).node;
    return node.parent;
}

// The kernel walks a name one component at a time from where it starts,
// so "old.txt/.." needs old.txt to be a folder and "x/../new" needs x to
// exist, and it refuses a component over NAME_MAX bytes; this file system
// drops "x/.." from the text before it walks and has no limits. Throws
// what the kernel's walk would meet before the last component, or at it
// for its length; the rest, the last component's own lookup included, is
// left to the call.
function walkAsKernel(path, start) {
    var names = path.split('/').filter(function (name) {
        return name != '';
    });
    var node = path[0] == '/' ? FS.root : start || lookupWholePath(FS.cwd()).node;
    for (var k = 0; k < names.length; k++) {
        var name = names[k];
        if (!FS.isDir(node.mode)) throw new FS.ErrnoError(ENOTDIR_HERE);
        var error = FS.mayLookup(node);
        if (error) throw new FS.ErrnoError(error);
        if (name == '.') continue;
        if (name == '..') {
            node = parentFolder(node);
            continue;
        }
        if (lengthBytesUTF8(name) > NAME_MAX_HERE) throw new FS.ErrnoError(ENAMETOOLONG_HERE);
        if (k == names.length - 1) return;
        node = FS.lookupNode(node, name);
        if (FS.isMountpoint(node)) node = node.mounted.root;
        if (FS.isLink(node.mode)) node = lookupWholePath(FS.getPath(node), { follow: true }).node;
    }
}

// A call relative to a folder it holds open joins the two names as text:
// the walk starts at that folder, before the join drops anything.
var joinAt = SYSCALLS.calculateAt;
SYSCALLS.calculateAt = function (folder, path, allowEmpty) {
    var joined = joinAt(folder, path, allowEmpty);
    if (path[0] != '/') walkAsKernel(path, folder == AT_FDCWD_HERE ? null : FS.getStream(folder).node);
    return joined;
};

// The kernel refuses a name that ends in "/" for anything but a folder
// (ENOTDIR), and refuses to create a file by one (EISDIR); this file system
// would take the name without its "/".
function endsInSeparator(path) {
    return typeof path == 'string' && path.length > 1 && path[path.length - 1] == '/';
}
var lookupWholePath = FS.lookupPath;
FS.lookupPath = function (path, opts) {
    if (typeof path == 'string') walkAsKernel(path);
    if (!endsInSeparator(path) || (opts && opts.parent)) return lookupWholePath(path, opts);
    // The "/" makes the kernel follow a link there too.
    var found = lookupWholePath(path, Object.assign({}, opts, { follow: true }));
    if (found.node && !FS.isDir(found.node.mode)) throw new FS.ErrnoError(ENOTDIR_HERE);
    return found;
};
var openPath = FS.open;
FS.open = function (path, flags, mode, fdStart, fdEnd) {
    // Its own search would take any refusal for a missing file.
    if (typeof path == 'string') walkAsKernel(path);
    if (endsInSeparator(path)) {
        var bits = typeof flags == 'string' ? FS.modeStringToFlags(flags) : flags;
        if (bits & O_CREAT_HERE) {
            FS.lookupPath(path, { parent: true });
            throw new FS.ErrnoError(EISDIR_HERE);
        }
        FS.lookupPath(path, { follow: true });
    }
    return openPath(path, flags, mode, fdStart, fdEnd);
};

// Growing by an eighth, as this file system does past 1 MiB, copies a
// file of 65 MB some thirty times while it is written. Where buffers can
// grow in place, a file's storage is one that reserves room to grow
// (untouched room takes no memory); elsewhere it doubles, copied.
var GROWABLE = typeof ArrayBuffer.prototype.resize == 'function';
var GROWABLE_ROOM = 1 << 30;
function growableStorage(size) {
    try {
        return new Uint8Array(new ArrayBuffer(size, { maxByteLength: Math.max(size, GROWABLE_ROOM) }));
    } catch {
        // No room to reserve: storage that is copied to grow.
        return new Uint8Array(size);
    }
}
MEMFS.expandFileStorage = function (node, capacity) {
    var had = node.contents ? node.contents.length : 0;
    if (had >= capacity) return;
    var size = Math.max(capacity, had * 2, 256);
    var buffer = node.contents && node.contents.buffer;
    if (buffer && buffer.resizable && node.contents.byteOffset == 0 && size <= buffer.maxByteLength) {
        buffer.resize(size);
        return;
    }
    var grown = GROWABLE ? growableStorage(size) : new Uint8Array(size);
    if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes));
    node.contents = grown;
};

// The files as the caller lent them: a change copies the bytes first, so
// that the caller's stay as they were, and takes the file off the list.
var lentNodes = new Set();
function noteChange(node) {
    // A plain copy: a node Buffer's slice would be a view of the caller's.
    if (lentNodes.delete(node)) node.contents = new Uint8Array(node.contents.subarray(0, node.usedBytes));
}
// Each file node's operations are copied from MEMFS's at its start; both
// are changed, as msync calls MEMFS's own.
[MEMFS.ops_table.file.stream, MEMFS.stream_ops].forEach(function (ops) {
    var write = ops.write;
    ops.write = function (stream, buffer, offset, length, position, canOwn) {
        noteChange(stream.node);
        return write(stream, buffer, offset, length, position, canOwn);
    };
    var allocate = ops.allocate;
    ops.allocate = function (stream, offset, length) {
        noteChange(stream.node);
        return allocate(stream, offset, length);
    };
});
[MEMFS.ops_table.file.node, MEMFS.node_ops].forEach(function (ops) {
    var setattr = ops.setattr;
    ops.setattr = function (node, attr) {
        if (attr.size !== undefined) noteChange(node);
        return setattr(node, attr);
    };
});

// The file's bytes in storage of their own size, as a caller that sends
// them on (to another thread) expects: growable storage is cut to size in
// place, other storage copied only where it is larger.
function takeBytes(node) {
    var bytes = node.contents || new Uint8Array(0);
    var buffer = bytes.buffer;
    if (bytes.byteOffset == 0 && buffer.resizable && typeof buffer.transferToFixedLength == 'function') {
        bytes = new Uint8Array(buffer.transferToFixedLength(node.usedBytes));
    } else if (bytes.byteOffset == 0 && buffer.resizable) {
        buffer.resize(node.usedBytes);
        bytes = new Uint8Array(buffer, 0, node.usedBytes);
    } else if (bytes.byteOffset != 0 || buffer.byteLength != node.usedBytes) {
        bytes = bytes.slice(0, node.usedBytes);
    }
    node.contents = bytes;
    return bytes;
}

// Makes `path` a file holding `bytes` (a Uint8Array), without a copy.
Module['lendFile'] = function (path, bytes) {
    FS.writeFile(path, new Uint8Array(0));
    var node = FS.lookupPath(path).node;
    node.contents = bytes;
    node.usedBytes = bytes.length;
    lentNodes.add(node);
};

// The regular files under `folder` that the run created, wrote or
// truncated (every file but those still as lent), by their names relative
// to it: { name: Uint8Array }.
Module['changedFiles'] = function (folder) {
    var found = {};
    (function walk(path, prefix) {
        FS.readdir(path).forEach(function (name) {
            if (name == '.' || name == '..') return;
            var node = FS.lookupPath(path + '/' + name).node;
            if (FS.isDir(node.mode)) walk(path + '/' + name, prefix + name + '/');
            else if (FS.isFile(node.mode) && !lentNodes.has(node)) found[prefix + name] = takeBytes(node);
        });
    })(folder, '');
    return found;
};
