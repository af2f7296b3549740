// The page: a working folder kept in the browser's storage, the five tools
// as forms and as a typed command line, each run (in a worker) with its
// console text, status and written files, and 3D previews of a run's input
// and output, made in a worker too.
import { TOOLS } from './polytools.js';
import { FORMS, ONE_OF, argumentsOf, commandLineOf, splitCommandLine } from './commands.js';
import { createPreview } from './preview.js';
import { openFolder, freeName, newChangeId, holdingChange } from './folder.js';
import { filesForRun } from './run-files.js';
import { TOOL_INFO, ROAD } from './tools-info.js';

const $ = (id) => document.getElementById(id);

// What follows a tool on the typical road, for its written files.
const NEXT_TOOL = { huecarry: 'skinwrap', skinwrap: 'facetblend', meshport: 'apexgauge' };
// Past this size a model is drawn only when asked: it takes a while.
const ASK_BEFORE_PREVIEW = 5 * 1024 * 1024;
// What a text view shows of a file at most.
const TEXT_SHOWN = 512 * 1024;

const textDecoder = new TextDecoder();
let folder;
let objectUrls = [];

function isModel(name) {
    return /\.(wrl|off)$/i.test(name);
}

function isText(name) {
    return /\.(txt|off|wrl)$/i.test(name);
}

function modelKind(name) {
    return /\.off$/i.test(name) ? 'off' : 'vrml';
}

function element(tag, properties = {}, ...children) {
    const node = document.createElement(tag);
    Object.assign(node, properties);
    node.append(...children);
    return node;
}

// A file name that a narrow column breaks only after a separator.
function nameNode(name) {
    const node = element('span', { className: 'file-name' });
    for (const piece of name.split(/(?<=[./_\- ])/)) node.append(piece, element('wbr'));
    return node;
}

function bytesText(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
    return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

function button(text, onClick, label) {
    const node = element('button', { type: 'button', textContent: text });
    if (label) node.setAttribute('aria-label', label);
    node.addEventListener('click', onClick);
    return node;
}

async function downloadLink(name) {
    const blob = await folder.blob(name);
    const url = URL.createObjectURL(blob ?? new Blob([]));
    objectUrls.push(url);
    const link = element('a', { href: url, download: name.split('/').pop(), textContent: 'Download' });
    link.setAttribute('aria-label', `Download ${name}`);
    return link;
}

// ---- asking -------------------------------------------------------------

// Asks `question` in the page's own dialog; resolves to the value of the
// choice taken (the last one when the dialog is closed with Escape).
function ask(question, choices) {
    const dialog = $('ask-dialog');
    $('ask-text').textContent = question;
    return new Promise((resolve) => {
        const done = (value) => {
            dialog.close();
            resolve(value);
        };
        $('ask-choices').replaceChildren(...choices.map(([text, value]) => button(text, () => done(value))));
        dialog.oncancel = (event) => {
            event.preventDefault();
            done(choices[choices.length - 1][1]);
        };
        dialog.showModal();
        $('ask-choices').firstChild.focus();
    });
}

// ---- the working folder ------------------------------------------------

let renderCount = 0;

async function renderFolder() {
    const count = ++renderCount;
    const rows = [];
    const names = folder.names().sort((a, b) => a.localeCompare(b));
    const urls = objectUrls;
    objectUrls = [];
    for (const name of names) {
        const file = folder.info(name);
        const actions = element('td', { className: 'actions' }, await downloadLink(name));
        if (isModel(name)) actions.append(button('Preview', () => previewFromList('input', name), `Preview ${name} as input`));
        if (isText(name)) actions.append(button('Read', () => showText(name), `Read ${name}`));
        actions.append(button('Remove', () => removeFile(name), `Remove ${name}`));
        rows.push(
            element(
                'tr',
                {},
                element('td', { className: 'name' }, nameNode(name)),
                element('td', { className: 'number', textContent: String(file.size) }),
                element('td', { textContent: file.from }),
                actions,
            ),
        );
    }
    // A later listing is on its way: it takes the links shown now.
    if (count !== renderCount) {
        objectUrls.push(...urls);
        return;
    }
    for (const url of urls) URL.revokeObjectURL(url);
    $('file-table').tBodies[0].replaceChildren(...rows);
    $('no-files').hidden = names.length > 0;
    $('file-table').hidden = names.length === 0;
    $('download-all').disabled = names.length === 0;
    $('clear-folder').disabled = names.length === 0;
    const undoable = folder.undoable();
    $('undo').disabled = undoable.length === 0 || running !== null;
    $('undo').textContent = undoable.length ? `Undo ${undoable[undoable.length - 1]}` : 'Undo the last run';
    if (lastRun) await renderRunFiles(lastRun);
    const usage = await folder.usage();
    const used =
        usage.used === null ? '' : ` The page's storage holds ${bytesText(usage.used)}${usage.quota ? ` of the ${bytesText(usage.quota)} this browser allows it` : ''}.`;
    $('storage-note').textContent =
        `${names.length} file${names.length === 1 ? '' : 's'}, ${bytesText(usage.bytes)}, kept in this browser (${folder.storageName}) until you clear the folder.${used}`;
}

// What the browser's storage refused, in the page's words.
function storageTrouble(error) {
    return error?.name === 'QuotaExceededError'
        ? "this browser's storage for the page is full (remove files, or clear the folder, to make room)"
        : `this browser's storage failed (${error?.message ?? error})`;
}

// Makes a change of the folder; says what failed when the storage refuses
// it, which leaves the folder as it was.
async function changeFolder(change, done, failed) {
    try {
        const result = await change();
        $('folder-note').textContent = done(result);
    } catch (error) {
        $('folder-note').textContent = `${failed}: ${storageTrouble(error)}. The folder is as it was.`;
    }
    await refresh();
}

function removeFile(name) {
    return changeFolder(
        () => folder.remove(name),
        () => `${name} is removed.`,
        `${name} could not be removed`,
    );
}

// Files being added: a run waits for them, as it would on a console for a
// copy to end.
let adding = Promise.resolve();

function addFiles(files, from) {
    const done = adding.then(() => addNow(files, from));
    adding = done.catch(() => {});
    return done;
}

// Adds files to the folder, all of them or none; a name already taken
// (in the folder, or by a file added with it) asks first.
async function addNow(files, from) {
    const chosen = new Map();
    const taken = () => new Set([...folder.names(), ...chosen.keys()]);
    for (const { name, data } of files) {
        let target = name;
        if (taken().has(name)) {
            const choice = await ask(`The folder already holds a file named ${name}.`, [
                ['Replace it', 'replace'],
                [`Keep both (the new one as ${freeName(name, taken())})`, 'keep'],
                ['Cancel', 'cancel'],
            ]);
            if (choice === 'cancel') continue;
            if (choice === 'keep') target = freeName(name, taken());
        }
        // The version it replaces as asked: none for a name free here.
        chosen.set(target, { name: target, data, from, replaces: folder.key(target) });
    }
    if (!chosen.size) {
        $('folder-note').textContent = 'Nothing was added.';
        return;
    }
    const names = [...chosen.keys()].join(', ');
    await changeFolder(
        () => folder.addAll([...chosen.values()]),
        (added) => `Added ${added.join(', ')}.`,
        `${names} could not be added`,
    );
}

function setUpFilePicking() {
    const pick = (fileList) =>
        addFiles(
            [...fileList].map((file) => ({ name: file.name, data: file })),
            'your file',
        );
    $('file-picker').addEventListener('change', async (event) => {
        await pick(event.target.files);
        event.target.value = '';
    });
    const zone = $('drop-zone');
    zone.addEventListener('dragover', (event) => {
        event.preventDefault();
        zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', async (event) => {
        event.preventDefault();
        zone.classList.remove('over');
        await pick(event.dataTransfer.files);
    });
    // The whole page takes a drop, so a file dropped beside the zone is not
    // opened by the browser in place of the page.
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
}

async function fetchExample(name) {
    return new Uint8Array(await (await fetch(`examples/${name}`)).arrayBuffer());
}

async function setUpExamples() {
    const names = await (await fetch('examples/index.json')).json();
    $('examples').replaceChildren(
        ...names.map((name) => button(name, async () => addFiles([{ name, data: await fetchExample(name) }], 'example'), `Add the example ${name}`)),
    );
}

function setUpFolderActions() {
    $('undo').addEventListener('click', () =>
        changeFolder(
            () => folder.undo(),
            (command) => (command ? `Undone: the folder is as it was before ${command}.` : 'There is no run to undo.'),
            'The run could not be undone',
        ),
    );
    $('clear-folder').addEventListener('click', async () => {
        const choice = await ask('Clear the folder? Every file in it goes, and no run can be undone after.', [
            ['Clear folder', 'clear'],
            ['Cancel', 'cancel'],
        ]);
        if (choice !== 'clear') return;
        await changeFolder(
            () => folder.clear(),
            () => 'The folder is empty.',
            'The folder could not be cleared',
        );
    });
    $('download-all').addEventListener('click', async () => {
        $('folder-note').textContent = 'Packing the folder…';
        const reply = await helperJob({ job: 'zip', entries: folder.names().map((name) => [name, folder.key(name)]) });
        if (!reply.ok) {
            $('folder-note').textContent = `The folder could not be packed: ${reply.error}`;
            return;
        }
        const url = URL.createObjectURL(reply.zip);
        element('a', { href: url, download: 'polytools-folder.zip' }).click();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
        $('folder-note').textContent = `The folder is packed as polytools-folder.zip (${bytesText(reply.zip.size)}).`;
    });
}

// The worker that packs the folder; it lives as long as the page.
let helper = null;
function helperJob(message) {
    helper ??= new Worker('run-worker.js', { type: 'module' });
    return new Promise((resolve) => {
        helper.onmessage = ({ data }) => resolve(data);
        helper.onerror = (event) => resolve({ ok: false, error: event.message });
        helper.postMessage({ ...message, store: folder.storage });
    });
}

// ---- a file as text ------------------------------------------------------

async function showText(name) {
    const blob = await folder.blob(name);
    if (!blob) return;
    $('text-title').textContent = name;
    $('text-shown').textContent = await blob.slice(0, TEXT_SHOWN).text();
    $('text-cut').textContent = blob.size > TEXT_SHOWN ? `The first ${bytesText(TEXT_SHOWN)} of ${bytesText(blob.size)}; download the file for all of it.` : '';
    $('text-dialog').showModal();
    $('text-close').focus();
}

// ---- the tool forms ----------------------------------------------------

function fieldId(tool, name) {
    return `${tool}-${name}`;
}

function aboutTool(tool) {
    const info = TOOL_INFO[tool];
    const manual = element('a', { href: `man/${tool}.html`, textContent: `the manual of ${tool}` });
    return element(
        'div',
        { className: 'about' },
        element('p', { textContent: info.does }),
        element(
            'p',
            { className: 'reads-writes' },
            `Reads ${info.reads}; writes ${info.writes}. See `,
            manual,
            ...(info.more ? [' and ', element('a', { href: info.more.href, textContent: info.more.text })] : []),
            '.',
        ),
    );
}

function buildForms() {
    const choice = $('tool-choice');
    for (const tool of TOOLS) {
        const radio = element('input', { type: 'radio', name: 'tool', value: tool, id: `tool-${tool}` });
        choice.append(element('label', {}, radio, ` ${tool}`));
        radio.addEventListener('change', showForm);
    }
    $(`tool-${TOOLS[0]}`).checked = true;
    for (const tool of TOOLS) {
        const fields = element('fieldset', { id: `form-${tool}` }, element('legend', { textContent: `${tool}'s files and options` }));
        // The files and words first, where a newcomer looks; the command
        // line keeps the tool's own order.
        const isName = (field) => field.kind === 'file' || field.kind === 'word';
        for (const field of [...FORMS[tool].filter(isName), ...FORMS[tool].filter((field) => !isName(field))]) {
            const id = fieldId(tool, field.name);
            let input;
            const problem = element('span', { className: 'field-error', id: `${id}-error` });
            if (field.kind === 'flag') {
                input = element('input', { type: 'checkbox', id });
                fields.append(element('div', { className: 'field flag' }, input, element('label', { htmlFor: id, textContent: field.label })));
            } else {
                if (field.kind === 'file') {
                    input = element('select', { id });
                    input.dataset.extension = field.extension;
                } else {
                    input = element('input', { type: 'text', id, autocomplete: 'off', spellcheck: false });
                    if (field.inputMode) input.inputMode = field.inputMode;
                    if (field.materials) input.setAttribute('list', 'material-names');
                }
                if (field.required) input.setAttribute('aria-required', 'true');
                input.setAttribute('aria-describedby', problem.id);
                const label = element('label', { htmlFor: id, textContent: field.label });
                if (field.required) label.append(element('span', { className: 'required', textContent: ' (needed)' }));
                fields.append(element('div', { className: 'field' }, label, input, problem));
            }
            const changed = () => {
                markField(input, problem, '');
                showCommand();
            };
            input.addEventListener('input', changed);
            input.addEventListener('change', changed);
        }
        $('tool-fields').append(fields);
    }
    showForm();
}

function markField(input, problem, text) {
    problem.textContent = text;
    if (text) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
}

// Marks each missing field of the form in place; true when none is.
function checkForm(tool, values) {
    const missing = [];
    for (const field of FORMS[tool]) {
        const input = $(fieldId(tool, field.name));
        const problem = $(`${fieldId(tool, field.name)}-error`);
        const empty = field.required && values[field.name] === '';
        const oneOf = ONE_OF[tool];
        const noneOf = oneOf?.includes(field.name) && oneOf.every((name) => values[name] === '');
        const text = empty
            ? field.kind === 'file'
                ? 'Choose a file of the folder (add one under 1. Files).'
                : 'Fill this in.'
            : noneOf
              ? `Fill in at least one of ${oneOf.map((name) => `-${name}`).join(', ')}.`
              : '';
        if (problem) markField(input, problem, text);
        if (text) missing.push(input);
    }
    $('form-error').textContent = missing.length ? `${tool} needs the field${missing.length === 1 ? '' : 's'} marked below.` : '';
    missing[0]?.focus();
    return missing.length === 0;
}

function chosenTool() {
    return document.querySelector('input[name=tool]:checked').value;
}

function chooseTool(tool) {
    $(`tool-${tool}`).checked = true;
    showForm();
}

function showForm() {
    const tool = chosenTool();
    for (const other of TOOLS) $(`form-${other}`).hidden = other !== tool;
    $('tool-about').replaceChildren(aboutTool(tool));
    $('form-error').textContent = '';
    showCommand();
}

function formValues(tool) {
    const values = {};
    for (const field of FORMS[tool]) {
        const input = $(fieldId(tool, field.name));
        values[field.name] = field.kind === 'flag' ? input.checked : input.value;
    }
    return values;
}

function showCommand() {
    const tool = chosenTool();
    $('command-shown').textContent = commandLineOf(tool, argumentsOf(tool, formValues(tool)));
}

// The file fields list the working folder, the files of their kind first;
// a field keeps its choice while that file is there.
function refreshFileFields() {
    const all = folder.names();
    for (const select of document.querySelectorAll('#tool-fields select')) {
        const extension = select.dataset.extension;
        const previous = select.value;
        const names = [...all].sort((a, b) => {
            const kind = (name) => (name.toLowerCase().endsWith(extension) ? 0 : 1);
            return kind(a) - kind(b) || a.localeCompare(b);
        });
        select.replaceChildren(element('option', { value: '', textContent: '(no file)' }), ...names.map((name) => element('option', { value: name, textContent: name })));
        if (folder.has(previous)) select.value = previous;
        else select.value = names.find((name) => name.toLowerCase().endsWith(extension)) ?? '';
    }
    showCommand();
}

function setFileField(tool, name, file) {
    const select = $(fieldId(tool, name));
    select.value = file;
    select.dispatchEvent(new Event('change'));
}

// ---- running -----------------------------------------------------------

let lastRun = null;
// The run going on: { id, worker, resolve, timer }.
let running = null;
let runWorker = null;

function setRunning(on) {
    for (const id of ['run-form', 'run-free', 'road-next', 'road-after-next', 'road-start']) $(id).disabled = on;
    $('running').hidden = !on;
    $('undo').disabled = on || folder.undoable().length === 0;
}

function statusWords(status) {
    return status === 0 ? 'done (0)' : `failed (${status})`;
}

// The run in the worker; resolves to its reply, or to { cancelled } when
// Cancel ended the worker first.
function runInWorker(message) {
    runWorker ??= new Worker('run-worker.js', { type: 'module' });
    const worker = runWorker;
    return new Promise((resolve) => {
        running.resolve = resolve;
        running.worker = worker;
        worker.onmessage = ({ data }) => resolve(data);
        worker.onerror = (event) => resolve({ ok: false, error: event.message || 'the worker stopped' });
        worker.postMessage({ ...message, store: folder.storage });
    });
}

function cancelRun() {
    if (!running) return;
    // Still waiting for files being added: the run is not started at all.
    if (!running.worker) {
        running.cancelled = true;
        return;
    }
    // Ending the worker ends the tool where it stands; what it staged is
    // thrown away, so the folder stays as it was.
    running.worker.terminate();
    runWorker = null;
    running.resolve({ cancelled: true });
}

// The run's result in sight and in focus: scrolled to where its top shows
// (on a phone it lies below the form), left where it is on a wide screen.
function showResult() {
    const result = $('run-result');
    const top = result.getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight / 2) $('run-section').scrollIntoView({ block: 'start', behavior: 'instant' });
    result.focus({ preventScroll: true });
}

// Takes what a run wrote into the folder; null when done, else what the
// browser's storage refused (what the run wrote is then thrown away, and
// the folder stays as it was).
async function takeIn(id, command, reply, tool) {
    const refused =
        reply.notKept ??
        (await folder.commitRun(id, command, reply.written, tool).then(
            () => null,
            (error) => error,
        ));
    if (refused) await folder.discardRun(id).catch(() => {});
    return refused;
}

// Runs a tool in the page; resolves to whether it ran (false when cancelled
// or when another run was going). A step of the road offers the next one
// with its result.
async function run(tool, args, { fromRoad = false } = {}) {
    if (running) return false;
    const id = newChangeId();
    const command = commandLineOf(tool, args);
    running = { id };
    setRunning(true);
    await adding;
    const inputs = filesForRun(args, new Set(folder.names())).map((name) => [name, name.endsWith('/') ? null : folder.key(name)]);
    lastRun = null;
    $('run-command').textContent = command;
    $('road-after').hidden = true;
    $('run-status').textContent = 'running';
    $('run-status').className = '';
    $('run-summary').textContent = '';
    $('run-console').textContent = 'Running…';
    $('run-files').hidden = true;
    $('run-no-files').hidden = true;
    const started = performance.now();
    const tick = () => {
        $('run-elapsed').textContent = `Running for ${((performance.now() - started) / 1000).toFixed(1)} s.`;
    };
    tick();
    running.timer = setInterval(tick, 100);
    showResult();
    // What the run writes is its change's until the folder takes it in or
    // throws it away: no page sweeps it meanwhile.
    const { reply, refused } = await holdingChange(id, async () => {
        const reply = running.cancelled ? { cancelled: true } : await runInWorker({ job: 'run', id, tool, args, inputs });
        if (reply.cancelled || !reply.ok) {
            await folder.discardRun(id);
            return { reply, refused: null };
        }
        return { reply, refused: await takeIn(id, command, reply, tool) };
    });
    clearInterval(running.timer);
    if (reply.cancelled || !reply.ok) {
        $('run-status').textContent = reply.cancelled ? 'cancelled' : 'not run';
        $('run-status').className = 'failed';
        $('run-console').textContent = reply.cancelled
            ? `Cancelled after ${((performance.now() - started) / 1000).toFixed(1)} s. The folder is as it was before the run.`
            : `The tool could not be run: ${reply.error}`;
    } else if (refused) {
        // The tool ran and said what it says; the page could not keep its files.
        $('run-console').textContent = textDecoder.decode(reply.stdout);
        $('run-status').textContent = 'not kept';
        $('run-status').className = 'failed';
        $('run-summary').textContent = `The run's files could not be kept: ${storageTrouble(refused)}. The folder is as it was before the run.`;
    } else {
        const written = reply.written.map(({ name }) => name).sort();
        lastRun = { tool, args, written };
        const stdout = textDecoder.decode(reply.stdout);
        $('run-console').textContent = stdout;
        $('run-status').textContent = statusWords(reply.status);
        $('run-status').className = reply.status === 0 ? 'done' : 'failed';
        $('run-summary').textContent = stdout.split('\n').find((line) => line.trim() !== '') ?? '';
    }
    running = null;
    setRunning(false);
    $('road-after').hidden = !fromRoad || Boolean(reply.cancelled);
    await refresh();
    showResult();
    // Counts of runs shown: listed (console text, status, written files),
    // then drawn (the previews too). Scripts that drive the page wait on them.
    document.body.dataset.listed = String(Number(document.body.dataset.listed ?? 0) + 1);
    if (lastRun) {
        const input = [...args].reverse().find((arg) => folder.has(arg) && isModel(arg) && !lastRun.written.includes(arg));
        const output = lastRun.written.find(isModel);
        await Promise.all([input && showIn('input', input), output && showIn('output', output)]);
    }
    document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
    return !reply.cancelled;
}

async function renderRunFiles(runResult) {
    const rows = [];
    for (const name of runResult.written) {
        const file = folder.info(name);
        if (!file) continue;
        const actions = element('td', { className: 'actions' }, await downloadLink(name));
        if (isModel(name)) actions.append(button('Preview', () => previewFromList('output', name), `Preview ${name} as output`));
        if (isText(name)) actions.append(button('Read', () => showText(name), `Read ${name}`));
        const next = NEXT_TOOL[runResult.tool];
        if (next && isModel(name) && (next === 'apexgauge') === (modelKind(name) === 'off')) {
            actions.append(
                button(`Use in ${next}`, () => {
                    chooseTool(next);
                    setFileField(next, 'input', name);
                    $(fieldId(next, FORMS[next][0].name)).focus();
                }),
            );
        }
        rows.push(
            element('tr', {}, element('td', { className: 'name' }, nameNode(name)), element('td', { className: 'number', textContent: String(file.size) }), actions),
        );
    }
    $('run-files').tBodies[0].replaceChildren(...rows);
    $('run-files').hidden = rows.length === 0;
    $('run-no-files').hidden = rows.length > 0;
}

function setUpRunning() {
    $('tool-form').addEventListener('submit', (event) => {
        event.preventDefault();
        const tool = chosenTool();
        const values = formValues(tool);
        if (checkForm(tool, values)) run(tool, argumentsOf(tool, values));
    });
    $('edit-command').addEventListener('click', () => {
        $('free-command').value = $('command-shown').textContent;
        $('free-command').focus();
    });
    $('free-form').addEventListener('submit', (event) => {
        event.preventDefault();
        runTyped($('free-command').value);
    });
    $('cancel-run').addEventListener('click', cancelRun);
    $('run-files').hidden = true;
    $('run-no-files').hidden = true;
}

function runTyped(text, options) {
    const { words, error } = splitCommandLine(text);
    $('free-error').textContent = '';
    if (error) {
        $('free-error').textContent = error;
    } else if (!words.length || !TOOLS.includes(words[0])) {
        $('free-error').textContent = `A command line starts with one of the tools: ${TOOLS.join(', ')}.`;
    } else {
        return run(words[0], words.slice(1), options);
    }
    return null;
}

// ---- the road ------------------------------------------------------------

// The road's next step is offered in its list and, after a step's run, in
// the run's result, where a phone shows it.
function setUpRoad() {
    let next = 0;
    const items = ROAD.steps.map(({ command, why }) => element('li', {}, element('code', { textContent: command }), `: ${why}.`));
    $('road-steps').replaceChildren(element('li', {}, `Add the examples ${ROAD.examples.join(' and ')} to the folder.`), ...items);
    const mark = () => {
        [...$('road-steps').children].forEach((item, k) => item.classList.toggle('done', k < next));
        const label = next === 0 ? 'Add the examples' : next <= ROAD.steps.length ? `Run step ${next + 1}: ${ROAD.steps[next - 1].command}` : 'Walk it again';
        $('road-next').textContent = label;
        $('road-after-next').textContent = label;
        $('road-after-next').hidden = next > ROAD.steps.length;
        $('road-after-text').textContent =
            next > ROAD.steps.length
                ? 'That was the last step of the road: every tool ran on the examples, and each output is in the folder.'
                : `Step ${next} of ${ROAD.steps.length + 1} of the road is done. Next:`;
    };
    const takeStep = async () => {
        if (next === 0 || next > ROAD.steps.length) {
            const missing = [];
            for (const name of ROAD.examples) if (!folder.has(name)) missing.push({ name, data: await fetchExample(name) });
            if (missing.length) await addFiles(missing, 'example');
            next = 1;
        } else {
            const { command } = ROAD.steps[next - 1];
            $('free-command').value = command;
            ++next;
            mark();
            // A cancelled step is still to take.
            if (!(await runTyped(command, { fromRoad: true }))) --next;
        }
        mark();
    };
    $('road-next').addEventListener('click', takeStep);
    $('road-after-next').addEventListener('click', takeStep);
    $('road-start').addEventListener('click', () => {
        $('road').open = true;
        $('road').scrollIntoView({ block: 'start', behavior: 'instant' });
        $('road-next').focus({ preventScroll: true });
    });
    mark();
}

// ---- materials ---------------------------------------------------------

function swatchStyle(material) {
    const rgb = (c) => `rgb(${c.map((v) => Math.round(Math.min(v, 1) * 255)).join(' ')}`;
    const base = material.diffuse.map((v, i) => Math.min(v + material.emissive[i], 1));
    const alpha = 1 - material.transparency;
    const highlight = material.specular.map((v, i) => Math.min(base[i] + v, 1));
    return (
        `radial-gradient(circle at 35% 30%, ${rgb(highlight)} / ${alpha}) 0, ${rgb(base)} / ${alpha}) 60%, ` +
        `${rgb(base.map((v) => v * 0.5))} / ${alpha}) 100%), repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 50% / 0.6rem 0.6rem`
    );
}

async function setUpMaterials() {
    const materials = await (await fetch('materials.json')).json();
    $('material-names').replaceChildren(...materials.map((m) => element('option', { value: m.name })));
    const items = materials.map((material) => {
        const swatch = element('span', { className: 'swatch' });
        swatch.style.background = swatchStyle(material);
        swatch.setAttribute('aria-hidden', 'true');
        const choose = button('', () => {
            const target = document.querySelector('input[name=material-target]:checked').value;
            chooseTool('skinwrap');
            $(fieldId('skinwrap', target)).value = material.name;
            showCommand();
            // The form may lie far above, out of sight: the choice is told here.
            $('material-chosen-text').textContent = `${material.name} is skinwrap's -${target} now: ${$('command-shown').textContent}`;
            $('material-back').hidden = false;
            $('material-back').onclick = () => {
                $(fieldId('skinwrap', target)).scrollIntoView({ block: 'center', behavior: 'instant' });
                $(fieldId('skinwrap', target)).focus({ preventScroll: true });
            };
        });
        choose.append(swatch, material.name);
        choose.setAttribute('aria-label', `Use ${material.name}`);
        choose.title =
            `diffuse ${material.diffuse.join(' ')}, specular ${material.specular.join(' ')}, ` +
            `emissive ${material.emissive.join(' ')}, shininess ${material.shininess}, transparency ${material.transparency}`;
        const item = element('li', {}, choose);
        item.dataset.name = material.name.toLowerCase();
        return item;
    });
    $('material-list').replaceChildren(...items);
    // One stop of the Tab key for the whole list; the arrow keys, Home and
    // End move among the materials shown.
    const shownButtons = () => items.filter((item) => !item.hidden).map((item) => item.firstChild);
    const makeTabStop = (chosen) => {
        for (const item of items) item.firstChild.tabIndex = item.firstChild === chosen ? 0 : -1;
    };
    $('material-list').addEventListener('keydown', (event) => {
        const buttons = shownButtons();
        const at = buttons.indexOf(document.activeElement);
        if (at < 0) return;
        const columns = Math.max(1, Math.round($('material-list').clientWidth / buttons[at].offsetWidth));
        const to = { ArrowRight: at + 1, ArrowLeft: at - 1, ArrowDown: at + columns, ArrowUp: at - columns, Home: 0, End: buttons.length - 1 }[event.key];
        if (to === undefined) return;
        event.preventDefault();
        const next = buttons[Math.min(Math.max(to, 0), buttons.length - 1)];
        makeTabStop(next);
        next.focus();
    });
    const filter = () => {
        const wanted = $('material-search').value.trim().toLowerCase();
        for (const item of items) item.hidden = !item.dataset.name.includes(wanted);
        const shown = shownButtons();
        makeTabStop(shown[0]);
        $('material-count').textContent = `${shown.length} of ${materials.length} materials`;
    };
    $('material-search').addEventListener('input', filter);
    filter();
}

// ---- previews ----------------------------------------------------------

const views = {};
// What each view shows: the folder's record of that file, so a file shown
// already is not prepared again.
const drawn = { input: null, output: null };
// Big files the user asked to see.
const asked = { input: null, output: null };
// The vertices clicked so far for apexgauge's triad, and the view they are in.
let triad = { pane: null, vertices: [] };
let previewWorker = null;
let previewCount = 0;
const previewReplies = new Map();

function prepareModel(name) {
    if (!previewWorker) {
        previewWorker = new Worker('preview-worker.js', { type: 'module' });
        previewWorker.onmessage = ({ data }) => {
            previewReplies.get(data.id)?.(data);
            previewReplies.delete(data.id);
        };
    }
    const id = ++previewCount;
    return new Promise((resolve) => {
        previewReplies.set(id, resolve);
        previewWorker.postMessage({ id, name, key: folder.key(name), kind: modelKind(name), store: folder.storage });
    });
}

// A list's Preview button: on a phone the pane lies far below the list,
// so it is brought into sight.
function previewFromList(pane, name) {
    $(`${pane}-preview`).scrollIntoView({ block: 'nearest', behavior: 'instant' });
    return showIn(pane, name);
}

function showIn(pane, name) {
    $(`${pane}-choice`).value = name;
    return drawPane(pane);
}

async function drawPane(pane) {
    const name = $(`${pane}-choice`).value;
    const note = $(`${pane}-note`);
    const file = name ? folder.info(name) : null;
    if (file && drawn[pane] === file) return;
    drawn[pane] = file;
    if (triad.pane === pane) {
        triad = { pane: null, vertices: [] };
        $('triad-note').textContent = '';
    }
    views[pane].clear();
    if (!file) {
        note.textContent = name ? `${name} is no longer in the working folder.` : 'No model shown.';
        return;
    }
    if (file.size > ASK_BEFORE_PREVIEW && asked[pane] !== file) {
        note.replaceChildren(
            `${name} is ${bytesText(file.size)}; its preview takes a while. `,
            button(
                'Show preview',
                () => {
                    asked[pane] = file;
                    drawn[pane] = null;
                    drawPane(pane);
                },
                `Show the preview of ${name}`,
            ),
        );
        return;
    }
    note.textContent = `Preparing the preview of ${name}…`;
    const model = await prepareModel(name);
    // Another file was chosen meanwhile: that one is shown instead.
    if (drawn[pane] !== file) return;
    if (model.refusal) {
        note.textContent = model.refusal;
        return;
    }
    const shown = views[pane].show(model);
    const summary =
        shown.vertices === null
            ? `${name}: ${shown.meshes} shape${shown.meshes === 1 ? '' : 's'}`
            : `${name}: ${shown.vertices} vertices; click three of them for apexgauge`;
    note.textContent = [summary, ...model.notes].join('. ').replace(/\.\./g, '.');
}

function refreshViewChoices() {
    const names = folder.names().filter(isModel).sort();
    const redraw = [];
    for (const pane of ['input', 'output']) {
        const choice = $(`${pane}-choice`);
        const previous = choice.value;
        choice.replaceChildren(element('option', { value: '', textContent: '(none)' }), ...names.map((name) => element('option', { value: name, textContent: name })));
        choice.value = folder.has(previous) ? previous : '';
        // A removed or changed file leaves its view or is shown again.
        if (previous && folder.info(previous) !== drawn[pane]) redraw.push(drawPane(pane));
    }
    return Promise.all(redraw);
}

function setUpPreviews() {
    for (const pane of ['input', 'output']) {
        views[pane] = createPreview($(`${pane}-view`));
        $(`${pane}-choice`).addEventListener('change', () => drawPane(pane));
        views[pane].onVertexPicked((index) => pickVertex(pane, index));
    }
    // Linked views look at their models from the same side.
    let following = false;
    for (const [pane, other] of [
        ['input', 'output'],
        ['output', 'input'],
    ]) {
        views[pane].onTurn(() => {
            if (following || !$('link-views').checked) return;
            following = true;
            views[other].lookFrom(views[pane].direction());
            following = false;
        });
    }
    $('link-views').addEventListener('change', () => {
        if ($('link-views').checked) views.output.lookFrom(views.input.direction());
    });
    drawPane('input');
    drawPane('output');
}

// Three clicks on vertices of an OFF model fill apexgauge's triad, in order;
// a fourth starts a new one.
function pickVertex(pane, index) {
    const name = $(`${pane}-choice`).value;
    if (triad.vertices.length === 3 || triad.pane !== pane) {
        if (triad.pane && triad.pane !== pane) views[triad.pane].showPicked([]);
        triad = { pane, vertices: [] };
    }
    const vertices = triad.vertices;
    vertices.push(index);
    views[pane].showPicked(vertices);
    chooseTool('apexgauge');
    setFileField('apexgauge', 'input', name);
    for (let k = 0; k < 3; ++k) $(fieldId('apexgauge', `vertex${k + 1}`)).value = k < vertices.length ? String(vertices[k]) : '';
    showCommand();
    const left = 3 - vertices.length;
    $('triad-note').textContent = left
        ? `Triad: ${vertices.join(', ')}; click ${left} more ${left === 1 ? 'vertex' : 'vertices'} of ${name}.`
        : `Triad: ${vertices.join(', ')}. Run apexgauge for the angle at vertex ${vertices[1]}.`;
}

// ---- start -------------------------------------------------------------

async function refresh() {
    refreshFileFields();
    await Promise.all([renderFolder(), refreshViewChoices()]);
}

async function start() {
    folder = await openFolder();
    // Another tab of the page changed the folder: its listing shows it.
    folder.watch(refresh);
    // A folder the browser may clear when space runs short is asked to be
    // kept; the page works either way.
    navigator.storage?.persist?.().catch(() => {});
    buildForms();
    setUpFilePicking();
    setUpFolderActions();
    setUpRunning();
    setUpRoad();
    setUpPreviews();
    $('text-close').addEventListener('click', () => $('text-dialog').close());
    await refresh();
    await Promise.all([setUpExamples(), setUpMaterials()]);
    if ('serviceWorker' in navigator && window.isSecureContext) {
        // Keeps the page's own files for use offline; the page works without it.
        await navigator.serviceWorker.register('sw.js').catch(() => {});
    }
    // Where a vertex of an OFF preview is drawn, for scripts that drive the
    // page as a user would (its browser test clicks the triad with it).
    window.polytoolsPage = { vertexOnScreen: (pane, index) => views[pane].vertexOnScreen(index) };
    document.body.dataset.ready = 'true';
}

start();
