// What the page says of each tool above its form, and the road it walks a
// newcomer along: the README's road on the bundled examples, one command a
// step, each run in the page as typed.
export const TOOL_INFO = {
    meshport: {
        does: 'Converts a modeller VRML file into a net text file for Tessary and, with -o, an OFF file for Ombrel and apexgauge.',
        reads: 'a VRML 97 file of Tessary or Ombrel',
        writes: 'NAME.txt (or the name you give) and, with -o, an OFF file',
    },
    huecarry: {
        does: 'Copies the colour table and face colours of one VRML file onto another with the same faces.',
        reads: 'the source (its colours) and the destination (its faces)',
        writes: "the destination with the source's colours, NAME.color.wrl by default",
    },
    skinwrap: {
        does: "Dresses the faces, and a Tessary wire frame's cylinders and balls, with a built-in material or an image texture.",
        reads: 'a VRML 97 file of Tessary or Ombrel',
        writes: 'NAME.texture.wrl by default; an image it names is not copied',
        // Where its materials are, for one who knows none of their names.
        more: { href: '#materials-section', text: 'the built-in materials below' },
    },
    facetblend: {
        does: 'Adds or replaces a creaseAngle smoothing statement in every face set of a VRML file.',
        reads: 'a VRML 97 file of Tessary or Ombrel',
        writes: 'NAME.smooth.wrl by default',
    },
    apexgauge: {
        does: 'Reports the angle at the middle vertex of a triad of an OFF file, and the regular polygon that angle suggests.',
        reads: 'an OFF file (meshport -o writes one) and three vertex numbers',
        writes: 'nothing: it prints the angle',
    },
};

export const ROAD = {
    examples: ['cube.wrl', 'tessary-frame.wrl'],
    steps: [
        { command: 'huecarry cube.wrl tessary-frame.wrl', why: 'gives the wire-frame model the colours of the cube' },
        { command: 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl', why: 'dresses its faces in gold, its cylinders in chrome and its balls in ruby' },
        { command: 'facetblend tessary-frame.color.texture.wrl', why: 'smooths its faces' },
        { command: 'meshport -o tessary-frame.wrl', why: 'writes its net for Tessary and an OFF file' },
        { command: 'apexgauge tessary-frame.wrl.off 0 1 2', why: 'measures the angle at vertex 1 of the triad 0, 1, 2' },
    ],
};
