// The page's plain modules under node: the command line it shows must read
// back as the same arguments, the preview's preparation must take out
// exactly what three.js's loader cannot read or must not fetch, and the OFF
// view must read the faces and colours an OFF file gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseOff } from '../../web/off.js';
import { prepareVrmlForPreview } from '../../web/vrml-prep.js';

// commands.js as the site has it, beside the tables the site build dumped.
const { FORMS, argumentsOf, commandLineOf, splitCommandLine } = await import(
    pathToFileURL(join(process.env.POLYTOOLS_SITE_DIR ?? '.', 'commands.js')));

test('every option field of a form gives arguments the native tool takes as that option', () => {
    const native = process.env.POLYTOOLS_NATIVE_BIN;
    assert.ok(native, 'POLYTOOLS_NATIVE_BIN names the native build\'s bin folder');
    const samples = { flag: true, option: '2', amount: '2.5' };
    let fields = 0;
    for (const [tool, form] of Object.entries(FORMS)) {
        const usage = spawnSync(join(native, tool), [], { encoding: 'utf8' }).stdout;
        for (const field of form.filter((f) => f.kind in samples)) {
            // A material field takes a material; any other value field a number.
            const value = field.materials ? 'Gold' : samples[field.kind];
            const args = argumentsOf(tool, { [field.name]: value });
            const run = spawnSync(join(native, tool), args, { encoding: 'utf8' });
            // Taken, with no file named: the usage text alone, not "invalid argument".
            assert.deepEqual([run.status, run.stdout], [255, usage], `${tool} ${args.join(' ')}`);
            ++fields;
        }
    }
    assert.ok(fields > 0, 'the forms have option fields');
});

test('a shown command line splits back into its arguments', () => {
    const argumentLists = [
        ['-o', 'cube.wrl'],
        ['my cube.wrl', "it's.wrl"],
        ['', 'tab\there', 'new\nline'],
        ['$HOME', '`x`', '"quoted"', 'back\\slash', '*.wrl', 'a;b', '~'],
        ['多面体.wrl'],
    ];
    for (const args of argumentLists) {
        assert.deepEqual(splitCommandLine(commandLineOf('skinwrap', args)), { words: ['skinwrap', ...args] });
    }
});

test('a typed command line splits as a POSIX shell splits it', () => {
    const cases = [
        ['  meshport   -o  cube.wrl ', ['meshport', '-o', 'cube.wrl']],
        [`huecarry "a b.wrl" 'c d.wrl' e\\ f.wrl`, ['huecarry', 'a b.wrl', 'c d.wrl', 'e f.wrl']],
        [`skinwrap -f "say \\"hi\\" \\n" x`, ['skinwrap', '-f', 'say "hi" \\n', 'x']],
        [`facetblend ''`, ['facetblend', '']],
        [`facetblend a''b`, ['facetblend', 'ab']],
    ];
    for (const [text, words] of cases) assert.deepEqual(splitCommandLine(text), { words }, text);
    assert.ok(splitCommandLine(`meshport 'open`).error);
    assert.ok(splitCommandLine(`meshport "open`).error);
});

test('the preview text has no Script, ROUTE, url or comment, and keeps the rest', () => {
    const text = [
        '#VRML V2.0 utf8',
        '# a comment { with a brace',
        'DEF MATER Material { diffuseColor 0.8 0.8 0.8 }',
        'DEF SeeThrough Script {',
        '  field SFFloat transp 0',
        '  url "javascript: function f() { if (x) { y = \\"}\\"; } }"',
        '}',
        'Script { url [ "a.js", "b.js" ] }',
        'Shape { appearance Appearance { texture ImageTexture { url [ "http://far.example/wood.jpg" ] repeatS TRUE } } }',
        'Background { frontUrl "sky.png" }',
        'ROUTE SolidTouch.isActive TO SeeThrough.touched',
        'DEF After Transform { }',
    ].join('\n');
    const prepared = prepareVrmlForPreview(text);
    assert.ok(prepared.startsWith('#VRML V2.0 utf8\n'));
    for (const gone of ['Script', 'ROUTE', 'javascript', 'a.js', 'far.example', 'sky.png', 'comment', 'transp']) {
        assert.ok(!prepared.includes(gone), `${gone} is left in:\n${prepared}`);
    }
    for (const kept of ['DEF MATER Material { diffuseColor 0.8 0.8 0.8 }', 'repeatS TRUE', 'DEF After Transform { }']) {
        assert.ok(prepared.includes(kept), `${kept} is missing from:\n${prepared}`);
    }
});

test('an emptied Color node gets a black entry for every face and index', () => {
    const text = [
        '#VRML V2.0 utf8',
        'Shape { geometry IndexedFaceSet {',
        '  color Color {',
        '#comment by skinwrap ;      color [',
        '#comment by skinwrap ;        0.9 0.25 0.2,',
        '#comment by skinwrap ;      ]',
        '  }',
        '  coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1, 1, 2, 3, -1 ]',
        '  colorIndex [ 0, 4, 1 ]',
        '} }',
    ].join('\n');
    const colours = /Color \{ color \[ ([^\]]*) \] \}/.exec(prepareVrmlForPreview(text));
    assert.ok(colours);
    assert.deepEqual(colours[1].split(', '), ['0 0 0', '0 0 0', '0 0 0', '0 0 0', '0 0 0']);
    const full = '#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { color Color { color [ 1 0 0 ] } } }';
    assert.ok(prepareVrmlForPreview(full).includes('color Color { color [ 1 0 0 ] }'));
});

test('an OFF file is read with its face colours, in either form', () => {
    const text = [
        'OFF',
        '# a comment',
        '4 3 6',
        '0 0 0',
        '1 0 0  # a vertex with a comment',
        '0 1 0',
        '0 0 1',
        '3 0 1 2  255 0 51',
        '3 0 1 3 0.5 0.25 1 0.8',
        '3 0 2 3',
    ].join('\r\n');
    const off = parseOff(text);
    assert.deepEqual(off.vertices, [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]);
    assert.deepEqual(off.faces.map((face) => face.indices), [[0, 1, 2], [0, 1, 3], [0, 2, 3]]);
    assert.deepEqual(off.faces[0].colour, [1, 0, 0.2]);
    assert.deepEqual(off.faces[1].colour, [0.5, 0.25, 1]);
    assert.deepEqual(off.faces[2].colour, [0.7, 0.7, 0.7]);
    assert.deepEqual(parseOff('OFF 1 0 0\n2 3 4\n').vertices, [[2, 3, 4]]);
    assert.ok(parseOff('#VRML V2.0 utf8\n').error);
    assert.ok(parseOff('OFF\n2 0 0\n1 2 3\n').error);
});
