// An OFF file read for the preview: its vertices, and its faces with their
// colours. Lenient where the tools' reader is strict, since a preview of a
// damaged file should still show what can be shown; `error` says why it
// shows nothing.

const GREY = [0.7, 0.7, 0.7];

// A colour as OFF files write it: integers from 0 to 255, or reals from 0 to 1.
function colourOf(words) {
    if (words.length < 3) return GREY;
    const rgb = words.slice(0, 3).map(Number);
    if (rgb.some((v) => !Number.isFinite(v))) return GREY;
    const integers = words.slice(0, 3).every((w) => /^[+-]?\d+$/.test(w));
    return integers ? rgb.map((v) => Math.min(Math.max(v / 255, 0), 1)) : rgb.map((v) => Math.min(Math.max(v, 0), 1));
}

export function parseOff(text) {
    const lines = text
        .split(/\r?\n|\r/)
        .map((line) => line.replace(/#.*/, '').trim())
        .filter((line) => line !== '');
    if (!lines.length || !/^[A-Z]*OFF/.test(lines[0])) return { error: 'no OFF keyword' };
    let at = 0;
    let counts = lines[0].replace(/^[A-Z]*OFF/, '').trim();
    if (counts === '') counts = lines[++at] ?? '';
    const [vertexCount, faceCount] = counts.split(/\s+/).map(Number);
    if (!Number.isInteger(vertexCount) || !Number.isInteger(faceCount) || vertexCount < 0 || faceCount < 0) return { error: 'no vertex and face counts' };
    const vertices = [];
    for (let i = 0; i < vertexCount; ++i) {
        const words = (lines[++at] ?? '').split(/\s+/).map(Number);
        if (words.length < 3 || words.slice(0, 3).some((v) => !Number.isFinite(v))) return { error: `vertex ${i} is not three numbers` };
        vertices.push(words.slice(0, 3));
    }
    const faces = [];
    for (let i = 0; i < faceCount; ++i) {
        const words = (lines[++at] ?? '').split(/\s+/);
        const sides = Number(words[0]);
        if (!Number.isInteger(sides) || sides < 3 || words.length < sides + 1) continue;
        const indices = words.slice(1, sides + 1).map(Number);
        if (indices.some((v) => !Number.isInteger(v) || v < 0 || v >= vertexCount)) continue;
        faces.push({ indices, colour: colourOf(words.slice(sides + 1)) });
    }
    return { vertices, faces };
}
