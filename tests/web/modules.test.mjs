// The page's plain modules under node: the command line it shows must read
// back as the same arguments, the preview's preparation must take out
// exactly what three.js's loader cannot read or must not fetch, the OFF
// view must read the faces and colours an OFF file gives, a run must be
// handed every file it may open, and crease normals must shade as a crease
// angle says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseOff } from '../../web/off.js';
import { prepareVrmlForPreview } from '../../web/vrml-prep.js';
import { filesForRun, folderName } from '../../web/run-files.js';
import { freeName } from '../../web/folder.js';
import { creaseNormals } from '../../web/normals.js';

// commands.js as the site has it, beside the tables the site build dumped.
const { FORMS, argumentsOf, commandLineOf, splitCommandLine } = await import(pathToFileURL(join(process.env.POLYTOOLS_SITE_DIR ?? '.', 'commands.js')));

test('every option field of a form gives arguments the native tool takes as that option', () => {
    const native = process.env.POLYTOOLS_NATIVE_BIN;
    assert.ok(native, "POLYTOOLS_NATIVE_BIN names the native build's bin folder");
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
    const { text: prepared } = prepareVrmlForPreview(text);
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
    const colours = /Color \{ color \[ ([^\]]*) \] \}/.exec(prepareVrmlForPreview(text).text);
    assert.ok(colours);
    assert.deepEqual(colours[1].split(', '), ['0 0 0', '0 0 0', '0 0 0', '0 0 0', '0 0 0']);
    const full = '#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { color Color { color [ 1 0 0 ] } } }';
    assert.ok(prepareVrmlForPreview(full).text.includes('color Color { color [ 1 0 0 ] }'));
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
    assert.deepEqual(off.vertices, [
        [0, 0, 0],
        [1, 0, 0],
        [0, 1, 0],
        [0, 0, 1],
    ]);
    assert.deepEqual(
        off.faces.map((face) => face.indices),
        [
            [0, 1, 2],
            [0, 1, 3],
            [0, 2, 3],
        ],
    );
    assert.deepEqual(off.faces[0].colour, [1, 0, 0.2]);
    assert.deepEqual(off.faces[1].colour, [0.5, 0.25, 1]);
    assert.deepEqual(off.faces[2].colour, [0.7, 0.7, 0.7]);
    assert.deepEqual(parseOff('OFF 1 0 0\n2 3 4\n').vertices, [[2, 3, 4]]);
    assert.ok(parseOff('#VRML V2.0 utf8\n').error);
    assert.ok(parseOff('OFF\n2 0 0\n1 2 3\n').error);
});

test('the preview text leaves crease angles to the page, which takes the largest', () => {
    const text =
        '#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { creaseAngle 0.5 } }\nShape { geometry IndexedFaceSet {\ncreaseAngle 3.140000000000000\t\t# Statement added\n} }';
    const prepared = prepareVrmlForPreview(text);
    assert.equal(prepared.creaseAngle, 3.14);
    assert.ok(!prepared.text.includes('creaseAngle'), prepared.text);
    assert.equal(prepareVrmlForPreview('#VRML V2.0 utf8\nShape { }').creaseAngle, 0);
});

test('a run is handed the files it names, derives and checks, with their folders, and no others', () => {
    const folder = new Set([
        'cube.wrl',
        'cube.color.wrl',
        'cube.texture.wrl',
        'cube.smooth.wrl',
        'cube.wrl.txt',
        'cube.wrl.off',
        'out.off',
        're.off',
        'wood.jpg',
        'other.wrl',
        'sub/a.wrl',
        'sub/deep/b.off',
        'old.wrl',
        'cube.color.wrl.wrl',
    ]);
    const cases = [
        [
            ['-o', 'cube.wrl'],
            ['cube.color.wrl', 'cube.smooth.wrl', 'cube.texture.wrl', 'cube.wrl', 'cube.wrl.off', 'cube.wrl.txt'],
        ],
        [['-o', 'x.wrl', 'out.txt'], ['out.off']],
        [['-o', 'x.wrl', 'result'], ['re.off']],
        [
            ['cube.wrl', 'other.wrl'],
            ['cube.color.wrl', 'cube.smooth.wrl', 'cube.texture.wrl', 'cube.wrl', 'cube.wrl.off', 'cube.wrl.txt', 'other.wrl'],
        ],
        [['-f', 'wood.jpg', 'x.wrl'], ['wood.jpg']],
        [['./sub//a.wrl'], ['sub/', 'sub/a.wrl']],
        [
            ['sub/deep/b.off', '0', '1', '2'],
            ['sub/', 'sub/deep/', 'sub/deep/b.off'],
        ],
        [['sub'], ['sub/']],
        [['old.wrl/'], ['old.wrl']],
        [['../cube.wrl'], []],
    ];
    for (const [args, handed] of cases) {
        const got = filesForRun(args, folder);
        for (const name of handed) assert.ok(got.includes(name), `${args.join(' ')} is handed ${name}: ${got}`);
        const expected = new Set(handed);
        // Only names the run's words can stand for, never the rest.
        assert.ok(!got.includes('other.wrl') || expected.has('other.wrl'), `${args.join(' ')}: ${got}`);
        assert.ok(!got.includes('sub/a.wrl') || expected.has('sub/a.wrl'), `${args.join(' ')}: ${got}`);
    }
    assert.equal(folderName('a/./b/../c'), 'a/c');
    assert.equal(folderName('../x'), null);
});

test('a name kept beside a taken one gets the first free number', () => {
    assert.equal(freeName('cube.wrl', new Set(['cube.wrl'])), 'cube (2).wrl');
    assert.equal(freeName('cube.wrl', new Set(['cube.wrl', 'cube (2).wrl'])), 'cube (3).wrl');
    assert.equal(freeName('net.wrl.off', new Set()), 'net (2).wrl.off');
    assert.equal(freeName('README', new Set()), 'README (2)');
    assert.equal(freeName('sub.d/x.wrl', new Set()), 'sub.d/x (2).wrl');
});

test('crease normals smooth within the angle and keep the edge past it, on a fan of any size', () => {
    // Two triangles that meet at a right angle along the edge from (0,0,0) to (1,0,0).
    const positions = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0]);
    const flat = creaseNormals(positions, 0.5);
    assert.deepEqual([...flat.slice(0, 3)], [0, 0, 1]);
    assert.deepEqual([...flat.slice(9, 12)], [0, 1, 0]);
    const smooth = creaseNormals(positions, 3.14);
    // The shared corner takes the mean of both faces; the lone corner its face's.
    assert.ok(Math.abs(smooth[0] - 0) < 1e-6 && Math.abs(smooth[1] - Math.SQRT1_2) < 1e-6 && Math.abs(smooth[2] - Math.SQRT1_2) < 1e-6, String(smooth.slice(0, 3)));
    assert.deepEqual([...smooth.slice(6, 9)], [0, 0, 1]);
    // A fan of 200,000 triangles round one point: the loader's own way
    // compares every pair at that point (4e10 comparisons).
    const fan = 200000;
    const many = new Float32Array(fan * 9);
    for (let k = 0; k < fan; ++k) {
        const a = (2 * Math.PI * k) / fan;
        const b = (2 * Math.PI * (k + 1)) / fan;
        many.set([0, 0, 1, Math.cos(a), Math.sin(a), 0, Math.cos(b), Math.sin(b), 0], k * 9);
    }
    const normals = creaseNormals(many, 3.14);
    // The apex of a cone takes the cone's axis.
    assert.ok(Math.abs(normals[2] - 1) < 1e-3, String(normals.slice(0, 3)));
});
