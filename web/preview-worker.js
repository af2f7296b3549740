// The previews' models, made off the page's main thread: a file of the
// folder read from the store, checked for what the page can say in plain
// words (empty, not VRML 97 or OFF text, past a tool's limits, too big to
// draw), parsed (VRML through three.js's loader on the text of
// vrml-prep.js, OFF by off.js) and sent to the page as plain arrays, which
// it turns into a scene without parsing anything itself.
import * as THREE from './vendor/three/build/three.module.js';
import { VRMLLoader } from './vendor/three/examples/jsm/loaders/VRMLLoader.js';
import { openStore } from './store.js';
import { prepareVrmlForPreview } from './vrml-prep.js';
import { parseOff } from './off.js';
import { creaseNormals } from './normals.js';

// Past this many triangles a preview would take too long to draw, or more
// memory than a phone has.
export const MAX_TRIANGLES = 1000000;

// The tools' limits a model can be past, each with the tool that stops there.
const LIMITS = [
    { what: 'faces', tool: 'apexgauge', kind: 'off', most: 16666 },
    { what: 'vertices', tool: 'apexgauge', kind: 'off', most: 50000 },
    { what: 'face sets', tool: 'meshport', kind: 'vrml', most: 100 },
    { what: 'faces in one face set', tool: 'meshport', kind: 'vrml', most: 16666 },
];

// A control character other than the white space of text: a file that has
// one near its start is not text.
// eslint-disable-next-line no-control-regex -- those bytes are what it looks for
const NOT_TEXT = /[\0-\x08\x0e-\x1f]/;

// The store the page chose, opened on the first message.
let opened = null;
const plain = (n) => n.toLocaleString('en-US');

// What a VRML text holds, counted in one pass over its characters: face sets,
// the faces of the largest, and the triangles of all (an integer of a
// coordIndex list is a corner, each -1 ends a face of corners - 2 triangles).
function countVrml(text) {
    let sets = 0;
    let mostFaces = 0;
    let faces = 0;
    let triangles = 0;
    let corners = 0;
    let inIndex = false;
    const words = /IndexedFaceSet|coordIndex\s*\[|\]|-?[0-9][0-9.eE+-]*/g;
    for (let match; (match = words.exec(text));) {
        const word = match[0];
        if (word === 'IndexedFaceSet') {
            ++sets;
            faces = 0;
        } else if (word.startsWith('coordIndex')) {
            inIndex = true;
        } else if (word === ']') {
            if (inIndex && corners >= 3) triangles += corners - 2;
            inIndex = false;
            corners = 0;
        } else if (inIndex) {
            if (word === '-1') {
                if (corners >= 3) triangles += corners - 2;
                corners = 0;
                mostFaces = Math.max(mostFaces, ++faces);
            } else {
                ++corners;
            }
        }
    }
    return { 'face sets': sets, 'faces in one face set': mostFaces, triangles };
}

function imageNames(text) {
    const names = new Set();
    for (const match of text.matchAll(/ImageTexture\s*\{[^}]*?url\s*\[?\s*"([^"]*)"/g)) names.add(match[1]);
    return [...names];
}

function pastLimits(kind, counts) {
    return LIMITS.filter((limit) => limit.kind === kind && counts[limit.what] > limit.most).map(
        (limit) => `It has ${plain(counts[limit.what])} ${limit.what}: past the ${plain(limit.most)} ${limit.tool} reads.`,
    );
}

function vrmlGroup(text, creaseAngle) {
    const root = new VRMLLoader().parse(text, '');
    root.updateMatrixWorld(true);
    if (creaseAngle > 0) {
        root.traverse((object) => {
            if (object.isMesh && object.geometry.attributes.position) {
                const normals = creaseNormals(object.geometry.attributes.position.array, creaseAngle);
                object.geometry.setAttribute('normal', new THREE.BufferAttribute(normals, 3));
            }
        });
    }
    return root;
}

function offGroup(off) {
    let triangles = 0;
    for (const face of off.faces) triangles += face.indices.length - 2;
    const positions = new Float32Array(triangles * 9);
    const colours = new Float32Array(triangles * 9);
    let edges = 0;
    for (const face of off.faces) edges += face.indices.length;
    const lines = new Float32Array(edges * 6);
    let at = 0;
    let line = 0;
    for (const face of off.faces) {
        const corners = face.indices.map((i) => off.vertices[i]);
        for (let k = 1; k + 1 < corners.length; ++k) {
            for (const corner of [corners[0], corners[k], corners[k + 1]]) {
                positions.set(corner, at);
                colours.set(face.colour, at);
                at += 3;
            }
        }
        for (let k = 0; k < corners.length; ++k) {
            lines.set(corners[k], line);
            lines.set(corners[(k + 1) % corners.length], line + 3);
            line += 6;
        }
    }
    const group = new THREE.Group();
    const faces = new THREE.BufferGeometry();
    faces.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    faces.setAttribute('color', new THREE.BufferAttribute(colours, 3));
    group.add(new THREE.Mesh(faces, new THREE.MeshPhongMaterial({ vertexColors: true, side: THREE.DoubleSide, flatShading: true })));
    const edgeLines = new THREE.BufferGeometry();
    edgeLines.setAttribute('position', new THREE.BufferAttribute(lines, 3));
    group.add(new THREE.LineSegments(edgeLines, new THREE.LineBasicMaterial({ color: 0x111111 })));
    group.updateMatrixWorld(true);
    return group;
}

// The drawn objects as plain records: their arrays, material and place.
function partsOf(group) {
    const parts = [];
    group.traverse((object) => {
        const kind = object.isMesh ? 'mesh' : object.isLineSegments ? 'lines' : object.isPoints ? 'points' : null;
        if (!kind) return;
        const attributes = {};
        for (const [name, attribute] of Object.entries(object.geometry.attributes)) {
            attributes[name] = { array: attribute.array, size: attribute.itemSize };
        }
        const m = object.material;
        parts.push({
            kind,
            attributes,
            index: object.geometry.index?.array ?? null,
            matrix: object.matrixWorld.toArray(),
            material: {
                type: m.type,
                color: m.color?.getHex(),
                emissive: m.emissive?.getHex(),
                specular: m.specular?.getHex(),
                shininess: m.shininess,
                opacity: m.opacity,
                transparent: m.transparent,
                vertexColors: m.vertexColors,
                side: m.side,
                flatShading: m.flatShading,
            },
        });
    });
    return parts;
}

async function prepare({ name, key, kind }) {
    const store = await opened;
    const blob = key === null ? null : await store.get(key);
    if (!blob) return { refusal: `${name} is no longer in the working folder.` };
    if (blob.size === 0) return { refusal: `${name} is empty: there is no model in it to show.` };
    const text = await blob.text();
    const notes = [];
    let group;
    let vertices = null;
    if (kind === 'off') {
        const off = parseOff(text);
        if (off.error) return { refusal: `${name} is not an OFF model as apexgauge reads it: ${off.error}.` };
        let triangles = 0;
        for (const face of off.faces) triangles += face.indices.length - 2;
        notes.push(...pastLimits('off', { faces: off.faces.length, vertices: off.vertices.length }));
        if (triangles > MAX_TRIANGLES) {
            return { refusal: `${name} has ${plain(triangles)} triangles, too many to draw here (at most ${plain(MAX_TRIANGLES)}). ${notes.join(' ')}` };
        }
        group = offGroup(off);
        vertices = new Float32Array(off.vertices.flat());
    } else {
        if (!text.startsWith('#VRML V2.0')) {
            const first = text.slice(0, 40).split(/\r?\n/)[0];
            const why = text.startsWith('#VRML V1.0')
                ? 'it is VRML 1.0, an older format than the tools read'
                : NOT_TEXT.test(text.slice(0, 1000))
                  ? 'it is not text'
                  : `its first line is "${first}", where VRML 97 starts with "#VRML V2.0 utf8"`;
            return { refusal: `${name} is not a VRML 97 file: ${why}.` };
        }
        const counts = countVrml(text);
        notes.push(...pastLimits('vrml', counts));
        if (counts.triangles > MAX_TRIANGLES) {
            return {
                refusal:
                    `${name} has ${plain(counts.triangles)} triangles, too many to draw here (at most ${plain(MAX_TRIANGLES)}); the tools read it all the same. ${notes.join(' ')}`.trim(),
            };
        }
        const images = imageNames(text);
        if (images.length) notes.push(`The preview leaves out its image texture${images.length > 1 ? 's' : ''} (${images.join(', ')}).`);
        const prepared = prepareVrmlForPreview(text);
        try {
            group = vrmlGroup(prepared.text, prepared.creaseAngle);
        } catch (error) {
            return {
                refusal: `The preview cannot read ${name}: it is not VRML 97 as the tools write it (${String(error.message ?? error).replace(/^THREE\.\w+: /, '')}).`,
            };
        }
    }
    return { parts: partsOf(group), vertices, notes };
}

function buffersOf(result) {
    const buffers = new Set();
    for (const part of result.parts ?? []) {
        for (const { array } of Object.values(part.attributes)) buffers.add(array.buffer);
        if (part.index) buffers.add(part.index.buffer);
    }
    if (result.vertices) buffers.add(result.vertices.buffer);
    return [...buffers];
}

self.addEventListener('message', async ({ data }) => {
    opened ??= openStore(data.store);
    let result;
    try {
        result = await prepare(data);
    } catch (error) {
        result = { refusal: `The preview cannot show ${data.name}: ${error.message ?? error}` };
    }
    self.postMessage({ id: data.id, ...result }, buffersOf(result));
});
