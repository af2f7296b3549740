// The tools' command lines: the form fields of each tool, the arguments a
// filled form stands for, and the text a user would type in a console.
import { TOOL_TABLES } from './tool-tables.js';

// Each field is one argument or none: a flag (-o), an option with its value
// (-f Gold), facetblend's amount (-2.5), a file of the working set, or a
// plain word (an output name, a vertex number). The fields come from the
// tools' own tables (tool-tables.js, written when the site is built):
// options first, in the table's order, as the tools read them, then the
// arguments after them.
const OPTION_FIELDS = { none: 'flag', next: 'option', rest: 'amount' };
const INPUT_MODES = { integer: 'numeric', real: 'decimal', vertex: 'numeric' };
const EXTENSIONS = { vrml: '.wrl', off: '.off' };

function optionField(option) {
    const kind = OPTION_FIELDS[option.value];
    // An amount is its own option: its letter is only the usage text's name for it.
    const field = kind === 'amount' ? { kind, name: 'amount', label: option.summary } : { kind, name: option.letter, label: `-${option.letter} ${option.summary}` };
    if (option.kind === 'material') field.materials = true;
    if (INPUT_MODES[option.kind]) field.inputMode = INPUT_MODES[option.kind];
    return field;
}

// apexgauge's vertices carry their place in the triad.
function operandFields(operands) {
    let vertices = 0;
    return operands.map((operand) => {
        const field = { kind: EXTENSIONS[operand.kind] ? 'file' : 'word', name: operand.name, label: operand.summary };
        if (EXTENSIONS[operand.kind]) field.extension = EXTENSIONS[operand.kind];
        if (INPUT_MODES[operand.kind]) field.inputMode = INPUT_MODES[operand.kind];
        if (operand.kind === 'vertex') field.triad = vertices++;
        if (operand.required) field.required = true;
        return field;
    });
}

export const FORMS = Object.fromEntries(
    Object.entries(TOOL_TABLES).map(([tool, table]) => [tool, [...table.options.map(optionField), ...operandFields(table.operands)]]),
);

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
