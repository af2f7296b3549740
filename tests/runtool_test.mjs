// runTool's promises to a page, under node's test runner:
//   node runtool_test.mjs TOOLS_FOLDER REPOSITORY
// (The golden cases check the tools' bytes through it; these check what a
// page relies on besides: the status, the exact console bytes, the files
// listed, bytes lent and never changed, and runs that share nothing.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const [tools, repo] = process.argv.slice(2);
const { runTool, TOOLS } = await import(pathToFileURL(path.join(tools, 'polytools.js')).href);
const options = { toolsUrl: tools };
const example = (name) => new Uint8Array(fs.readFileSync(path.join(repo, 'examples', name)));
const text = (bytes) => Buffer.from(bytes).toString('latin1');

test('a tool without arguments prints its usage, returns -1 and writes nothing', async () => {
    for (const tool of TOOLS) {
        const result = await runTool(tool, [], {}, options);
        assert.equal(result.status, -1, tool);
        assert.match(text(result.stdout), new RegExp(`^Usage: ${tool} `));
        assert.deepEqual(result.files, {});
    }
    await assert.rejects(runTool('cat', [], {}, options), /no tool cat/);
});

test("the console bytes are the tool's own, a name in UTF-8 and the Linux error number included", async () => {
    const name = 'k\u00fcbik-\u00e9t\u00e9.wrl';
    const result = await runTool('facetblend', [name], {}, options);
    assert.equal(result.status, -1);
    assert.deepEqual(Buffer.from(result.stdout), Buffer.from(`Cannot open file ${name} for read. error no = 2\n`));
    const folder = await runTool('skinwrap', ['-f', 'Gold', 'models'], { 'models/': new Uint8Array() }, options);
    assert.equal(text(folder.stdout), 'Cannot read file models. error no = 21\n');
});

test('only the files a run created or changed come back, folders included', async () => {
    const files = { 'cube.wrl': example('cube.wrl'), 'in/tessary-frame.wrl': example('tessary-frame.wrl') };
    const result = await runTool('meshport', ['-o', 'in/tessary-frame.wrl'], files, options);
    assert.equal(result.status, 0);
    assert.deepEqual(Object.keys(result.files).sort(), ['in/tessary-frame.wrl.off', 'in/tessary-frame.wrl.txt']);
    assert.match(text(result.stdout), /^meshport: Vertices: 8 {2}Faces: 6 {2}Edges: 12\n/);
});

test('a rerun lists every file it wrote, the same bytes or not, and no file it only read', async () => {
    // Comment lines after the model make outputs that take many writes.
    const frame = new Uint8Array(Buffer.concat([example('tessary-frame.wrl'), Buffer.from('# a comment line that the copy tools copy as it is\n'.repeat(8000))]));
    const runs = [
        ['huecarry', ['cube.wrl', 'tessary-frame.wrl'], ['tessary-frame.color.wrl']],
        ['skinwrap', ['-f', 'Gold', 'tessary-frame.wrl'], ['tessary-frame.texture.wrl']],
        ['facetblend', ['tessary-frame.wrl'], ['tessary-frame.smooth.wrl']],
        ['meshport', ['-o', 'tessary-frame.wrl'], ['tessary-frame.wrl.off', 'tessary-frame.wrl.txt']],
    ];
    for (const [tool, args, outputs] of runs) {
        const inputs = { 'cube.wrl': example('cube.wrl'), 'tessary-frame.wrl': frame };
        const kept = structuredClone(inputs);
        const first = await runTool(tool, args, inputs, options);
        assert.equal(first.status, 0, tool);
        assert.deepEqual(Object.keys(first.files).sort(), outputs, tool);
        // Storage of the file's own size, which a page can send on whole.
        for (const bytes of Object.values(first.files)) assert.equal(bytes.buffer.byteLength, bytes.length, tool);
        const again = await runTool(tool, args, { ...inputs, ...first.files }, options);
        assert.equal(again.status, 0, tool);
        assert.deepEqual(again.files, first.files, tool);
        // Replaced outputs and read inputs alike keep the caller's bytes.
        assert.deepEqual(inputs, kept, tool);
    }
});

test("lent bytes stay the caller's when the file is written in place or cut; a file created empty is listed", async () => {
    // The glue's own calls, as a tool's write into an open file reaches them.
    const module = await (
        await import(pathToFileURL(path.join(tools, 'facetblend.js')).href)
    ).default({
        noInitialRun: true,
        print: () => {},
        printErr: () => {},
        wasmBinary: fs.readFileSync(path.join(tools, 'facetblend.wasm')),
    });
    const FS = module.FS;
    FS.mkdir('/lent');
    const bytes = { written: Uint8Array.of(1, 2, 3, 4), buffer: Buffer.of(1, 2), cut: Uint8Array.of(5, 6), read: Uint8Array.of(7) };
    for (const [name, data] of Object.entries(bytes)) module.lendFile(`/lent/${name}`, data);
    for (const name of ['written', 'buffer']) {
        const stream = FS.open(`/lent/${name}`, 'r+');
        FS.write(stream, Uint8Array.of(9), 0, 1, 1);
        FS.close(stream);
    }
    FS.truncate('/lent/cut', 1);
    FS.close(FS.open('/lent/created', 'w'));
    assert.deepEqual(FS.readFile('/lent/read'), Uint8Array.of(7));
    assert.deepEqual(bytes, { written: Uint8Array.of(1, 2, 3, 4), buffer: Buffer.of(1, 2), cut: Uint8Array.of(5, 6), read: Uint8Array.of(7) });
    assert.deepEqual(module.changedFiles('/lent'), { written: Uint8Array.of(1, 9, 3, 4), buffer: Uint8Array.of(1, 9), cut: Uint8Array.of(5), created: new Uint8Array() });
});

test('each run starts afresh: no file and no state of an earlier run is left', async () => {
    const files = { 'cube.wrl': example('cube.wrl'), 'tessary-frame.wrl': example('tessary-frame.wrl') };
    const hooks = process.listenerCount('uncaughtException') + process.listenerCount('unhandledRejection');
    const first = await runTool('huecarry', ['cube.wrl', 'tessary-frame.wrl'], files, options);
    assert.equal(first.status, 0);
    assert.deepEqual(Object.keys(first.files), ['tessary-frame.color.wrl']);
    for (let k = 0; k < 20; ++k) {
        assert.deepEqual(await runTool('huecarry', ['cube.wrl', 'tessary-frame.wrl'], files, options), first);
        const next = await runTool('skinwrap', ['-f', 'Gold', 'tessary-frame.color.wrl'], files, options);
        assert.equal(text(next.stdout), 'Cannot open file tessary-frame.color.wrl for read. error no = 2\n');
    }
    assert.equal(process.listenerCount('uncaughtException') + process.listenerCount('unhandledRejection'), hooks);
});
