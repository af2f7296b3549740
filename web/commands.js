// The tools' command lines: the form fields of each tool, the arguments a
// filled form stands for, and the text a user would type in a console.

// Each field is one argument or none: a flag (-o), an option with its value
// (-f Gold), facetblend's amount (-2.5), a file of the working set, or a
// plain word (an output name, a vertex number). Options come first, in this
// order, as the tools read them. A required field must be filled for the
// form to run.
export const FORMS = {
    meshport: [
        { kind: 'flag', name: 'o', label: '-o also write an OFF file for Ombrel' },
        { kind: 'flag', name: 'n', label: '-n leave out the coordinates (Tessary)' },
        { kind: 'flag', name: 's', label: '-s scale to an average edge length of 1' },
        { kind: 'flag', name: 'r', label: '-r mark rhombi with D (Tessary)' },
        { kind: 'flag', name: 'm', label: '-m merge several nets into one (Tessary)' },
        { kind: 'file', name: 'input', label: 'VRML file', extension: '.wrl', required: true },
        { kind: 'word', name: 'output', label: 'Output file (optional; default: the VRML name with .txt)' },
    ],
    huecarry: [
        { kind: 'file', name: 'source', label: 'Source VRML file (its colours)', extension: '.wrl', required: true },
        { kind: 'file', name: 'destination', label: 'Destination VRML file (same faces)', extension: '.wrl', required: true },
        { kind: 'word', name: 'output', label: 'Output file (optional; default: NAME.color.wrl)' },
    ],
    skinwrap: [
        { kind: 'option', name: 'f', label: '-f faces: a built-in material or an image name', materials: true },
        { kind: 'option', name: 'c', label: '-c cylinders of the wire frame: a material or an image name', materials: true },
        { kind: 'option', name: 'v', label: '-v vertex balls of the wire frame: a material or an image name', materials: true },
        { kind: 'option', name: 's', label: '-s texture scale (an integer)', inputMode: 'numeric' },
        { kind: 'file', name: 'input', label: 'VRML file', extension: '.wrl', required: true },
        { kind: 'word', name: 'output', label: 'Output file (optional; default: NAME.texture.wrl)' },
    ],
    facetblend: [
        { kind: 'amount', name: 'amount', label: 'Amount of smoothing (optional; default 3.14)', inputMode: 'decimal' },
        { kind: 'file', name: 'input', label: 'VRML file', extension: '.wrl', required: true },
        { kind: 'word', name: 'output', label: 'Output file (optional; default: NAME.smooth.wrl)' },
    ],
    apexgauge: [
        { kind: 'flag', name: 'v', label: '-v verbose output' },
        { kind: 'file', name: 'input', label: 'OFF file', extension: '.off', required: true },
        { kind: 'word', name: 'vertex1', label: 'Vertex 1', inputMode: 'numeric', triad: 0, required: true },
        { kind: 'word', name: 'vertex2', label: 'Vertex 2 (the angle is measured here)', inputMode: 'numeric', triad: 1, required: true },
        { kind: 'word', name: 'vertex3', label: 'Vertex 3', inputMode: 'numeric', triad: 2, required: true },
    ],
};

// Fields of which a form needs at least one: skinwrap has nothing to do
// without a target.
export const ONE_OF = {
    skinwrap: ['f', 'c', 'v'],
};

// The arguments a form stands for; `values` maps field names to a boolean
// (flags) or a text. An empty text gives no argument.
export function argumentsOf(tool, values) {
    const args = [];
    for (const field of FORMS[tool]) {
        const value = values[field.name];
        if (field.kind === 'flag') {
            if (value) args.push(`-${field.name}`);
        } else if (value !== undefined && value !== '') {
            if (field.kind === 'option') args.push(`-${field.name}`, value);
            else if (field.kind === 'amount') args.push(`-${value}`);
            else args.push(value);
        }
    }
    return args;
}

// One argument as a POSIX shell reads it back: bare when it holds nothing the
// shell would act on, in single quotes otherwise.
export function quoteArgument(arg) {
    if (/^[A-Za-z0-9_@%+=:,./-]+$/.test(arg)) return arg;
    return `'${arg.replaceAll("'", `'\\''`)}'`;
}

export function commandLineOf(tool, args) {
    return [tool, ...args].map(quoteArgument).join(' ');
}

// A typed command line split into words as a POSIX shell splits them:
// blanks separate, single quotes keep everything, double quotes keep all
// but a backslash before " \ $ `, and a backslash outside quotes keeps the
// next character. No expansion. Returns { words } or { error }.
export function splitCommandLine(text) {
    const words = [];
    let word = null;
    for (let at = 0; at < text.length; ++at) {
        const c = text[at];
        if (c === ' ' || c === '\t' || c === '\n') {
            if (word !== null) words.push(word);
            word = null;
        } else if (c === "'") {
            const end = text.indexOf("'", at + 1);
            if (end < 0) return { error: 'The command line has an unclosed single quote.' };
            word = (word ?? '') + text.slice(at + 1, end);
            at = end;
        } else if (c === '"') {
            word = word ?? '';
            for (++at; at < text.length && text[at] !== '"'; ++at) {
                if (text[at] === '\\' && '"\\$`'.includes(text[at + 1] ?? '')) ++at;
                word += text[at];
            }
            if (at >= text.length) return { error: 'The command line has an unclosed double quote.' };
        } else if (c === '\\') {
            if (at + 1 < text.length) word = (word ?? '') + text[++at];
        } else {
            word = (word ?? '') + c;
        }
    }
    if (word !== null) words.push(word);
    return { words };
}
