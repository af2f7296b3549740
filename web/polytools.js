// Runs the five tools' WebAssembly builds, in a page or under node: each run
// gets a module instance of its own on an empty in-memory working folder,
// so nothing of an earlier run is left over.

// The build puts the names of tools.txt here.
export const TOOLS = '@POLYTOOLS_TOOLS_WORDS@'.split(' ');

const WORK = '/work';

const inNode = typeof process == 'object' && typeof process.versions == 'object' && typeof process.versions.node == 'string';

// Each tool's factory and compiled code, fetched and compiled once per base.
const loaded = new Map();

async function toolsBase(toolsUrl) {
    let base = toolsUrl ?? new URL('./tools/', import.meta.url);
    if (typeof base == 'string') {
        if (inNode && !/^[a-z][a-z0-9+.-]*:/i.test(base)) {
            const { pathToFileURL } = await import('url');
            const { resolve } = await import('path');
            base = pathToFileURL(resolve(base));
        } else {
            base = new URL(base, globalThis.location?.href ?? import.meta.url);
        }
    }
    base = new URL(base);
    if (!base.pathname.endsWith('/')) base.pathname += '/';
    return base;
}

async function readBytes(url) {
    if (url.protocol == 'file:') {
        const { readFile } = await import('fs/promises');
        return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot load ${url}: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
}

function load(base, tool) {
    const key = new URL(tool, base).href;
    if (!loaded.has(key)) {
        const promise = Promise.all([
            import(new URL(`${tool}.js`, base).href).then((glue) => glue.default),
            readBytes(new URL(`${tool}.wasm`, base)).then((bytes) => WebAssembly.compile(bytes)),
        ]);
        // A failed load is tried again on the next run rather than kept.
        promise.catch(() => loaded.delete(key));
        loaded.set(key, promise);
    }
    return loaded.get(key);
}

// Runs `tool` (one of TOOLS, or the test build TOOL-faults of one, which
// the build makes beside the tools and no site ships) with `args`, the
// strings after its name.
//
// `files` ({ name: Uint8Array }) are the files the run may open, and the
// caller chooses them: the names on the command line, the names the tool
// derives from them (its outputs, meshport's OFF name) and what it checks
// beside them (skinwrap's texture names). They go, with their folders, into
// an empty working folder, and runTool needs nothing more; a name that ends
// in '/' is a folder, made even when empty. Their bytes are lent to the
// run, not copied: it never changes them.
//
// options.toolsUrl is where TOOL.js and TOOL.wasm are: a URL, or a folder's
// path under node (default: tools/ beside this file). options.env
// ({ NAME: value }) adds to the run's environment variables (a test build's
// POLYTOOLS_FAULT).
//
// Resolves to { status: 0 or -1, as the tool returned; stdout: the bytes it
// printed; files: { name: Uint8Array }, every file the run created, wrote
// or truncated in the working folder, rewritten with the same bytes or not;
// a file it only read is not listed }. What the run did is seen in the file
// system as it happens, so no byte is compared.
export async function runTool(tool, args, files, options = {}) {
    if (!TOOLS.includes(tool) && !TOOLS.some((name) => tool == `${name}-faults`)) throw new Error(`no tool ${tool}; the tools are ${TOOLS.join(', ')}`);
    const [factory, compiled] = await load(await toolsBase(options.toolsUrl), tool);

    const stdout = [];
    // A module that fails to start rejects here, not in the glue's ready
    // promise, which would then wait for ever.
    let fail;
    const failed = new Promise((resolve, reject) => {
        fail = reject;
    });
    // Under node the glue hooks the process's exceptions at each start;
    // those hooks are taken off again, so that runs do not pile them up.
    const hooks = inNode ? ['uncaughtException', 'unhandledRejection'].map((event) => [event, process.listeners(event)]) : [];
    let module;
    try {
        module = await Promise.race([
            failed,
            factory({
                noInitialRun: true,
                // The glue's own end would end node's process with the tool.
                quit: (status, toThrow) => {
                    throw toThrow;
                },
                print: () => {},
                printErr: () => {},
                instantiateWasm(imports, receive) {
                    WebAssembly.instantiate(compiled, imports)
                        .then((instance) => receive(instance, compiled))
                        .catch(fail);
                    return {};
                },
                preRun: [
                    (started) => {
                        // Only a build that reads its environment has one; the tools read none.
                        if (started.ENV) Object.assign(started.ENV, options.env);
                        // Standard input is empty; standard output is kept byte for
                        // byte; neither is a terminal, so no tool waits for a key.
                        started.FS.init(
                            () => null,
                            (byte) => {
                                if (byte !== null) stdout.push(byte & 255);
                            },
                            () => {},
                        );
                    },
                ],
            }),
        ]);
    } finally {
        for (const [event, before] of hooks) for (const listener of process.listeners(event)) if (!before.includes(listener)) process.removeListener(event, listener);
    }

    const FS = module.FS;
    FS.mkdir(WORK);
    for (const [name, bytes] of Object.entries(files ?? {})) {
        const parts = name.split('/').filter((part) => part != '');
        let folder = WORK;
        // A name that ends in '/' is a folder, made even when empty.
        for (const part of name.endsWith('/') ? parts : parts.slice(0, -1)) {
            folder += `/${part}`;
            if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
        }
        if (name.endsWith('/') || parts.length == 0) continue;
        module.lendFile(`${folder}/${parts[parts.length - 1]}`, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    }
    FS.chdir(WORK);

    // The tool's -1 (or an exit with 255) reaches here as either number.
    const code = module.callMain(args.map(String));
    const status = ((code & 255) << 24) >> 24;
    return { status, stdout: Uint8Array.from(stdout), files: module.changedFiles(WORK) };
}
