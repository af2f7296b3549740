// The page: a working folder of files, the five tools as forms and as a
// typed command line, each run's console text, status and written files,
// and 3D previews of a run's input and output.
import { TOOLS, runTool } from './polytools.js';
import { FORMS, argumentsOf, commandLineOf, splitCommandLine } from './commands.js';
import { createPreview } from './preview.js';

const $ = (id) => document.getElementById(id);

// The working folder: name -> { bytes, from }. Every run gets all of it.
const folder = new Map();

// What follows a tool on the typical road, for its written files.
const NEXT_TOOL = { huecarry: 'skinwrap', skinwrap: 'facetblend', meshport: 'apexgauge' };

const textDecoder = new TextDecoder();
let objectUrls = [];

function isModel(name) {
    return /\.(wrl|off)$/i.test(name);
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

function downloadLink(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    objectUrls.push(url);
    const link = element('a', { href: url, download: name, textContent: 'Download' });
    link.setAttribute('aria-label', `Download ${name}`);
    return link;
}

function button(text, onClick, label) {
    const node = element('button', { type: 'button', textContent: text });
    if (label) node.setAttribute('aria-label', label);
    node.addEventListener('click', onClick);
    return node;
}

// ---- the working folder ------------------------------------------------

function addFile(name, bytes, from) {
    folder.set(name, { bytes, from });
}

function renderFolder() {
    for (const url of objectUrls) URL.revokeObjectURL(url);
    objectUrls = [];
    const body = $('file-table').tBodies[0];
    body.replaceChildren();
    for (const [name, file] of [...folder].sort(([a], [b]) => a.localeCompare(b))) {
        const actions = element('td', { className: 'actions' }, downloadLink(name, file.bytes));
        if (isModel(name)) {
            actions.append(button('Preview', () => showIn('input', name), `Preview ${name} as input`));
        }
        actions.append(
            button(
                'Remove',
                () => {
                    folder.delete(name);
                    refresh();
                },
                `Remove ${name}`,
            ),
        );
        body.append(
            element(
                'tr',
                {},
                element('td', { className: 'name', textContent: name }),
                element('td', { className: 'number', textContent: String(file.bytes.length) }),
                element('td', { textContent: file.from }),
                actions,
            ),
        );
    }
    $('no-files').hidden = folder.size > 0;
    $('file-table').hidden = folder.size === 0;
    if (lastRun) renderRunFiles(lastRun);
}

async function addPicked(fileList) {
    for (const file of fileList) {
        addFile(file.name, new Uint8Array(await file.arrayBuffer()), 'your file');
    }
    refresh();
}

function setUpFilePicking() {
    $('file-picker').addEventListener('change', async (event) => {
        await addPicked(event.target.files);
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
        await addPicked(event.dataTransfer.files);
    });
    // The whole page takes a drop, so a file dropped beside the zone is not
    // opened by the browser in place of the page.
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
}

async function setUpExamples() {
    const response = await fetch('examples/index.json');
    const names = await response.json();
    $('examples').replaceChildren(
        ...names.map((name) =>
            button(
                name,
                async () => {
                    const bytes = new Uint8Array(await (await fetch(`examples/${name}`)).arrayBuffer());
                    addFile(name, bytes, 'example');
                    refresh();
                },
                `Add the example ${name}`,
            ),
        ),
    );
}

// ---- the tool forms ----------------------------------------------------

function fieldId(tool, name) {
    return `${tool}-${name}`;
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
        const fields = element('fieldset', { id: `form-${tool}` }, element('legend', { textContent: tool }));
        for (const field of FORMS[tool]) {
            const id = fieldId(tool, field.name);
            let input;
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
                fields.append(element('div', { className: 'field' }, element('label', { htmlFor: id, textContent: field.label }), input));
            }
            input.addEventListener('input', showCommand);
            input.addEventListener('change', showCommand);
        }
        $('tool-fields').append(fields);
    }
    showForm();
}

function chosenTool() {
    return document.querySelector('input[name=tool]:checked').value;
}

function chooseTool(tool) {
    $(`tool-${tool}`).checked = true;
    showForm();
}

function showForm() {
    for (const tool of TOOLS) $(`form-${tool}`).hidden = tool !== chosenTool();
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
    for (const select of document.querySelectorAll('#tool-fields select')) {
        const extension = select.dataset.extension;
        const previous = select.value;
        const names = [...folder.keys()].sort((a, b) => {
            const kind = (name) => (name.toLowerCase().endsWith(extension) ? 0 : 1);
            return kind(a) - kind(b) || a.localeCompare(b);
        });
        select.replaceChildren(
            element('option', { value: '', textContent: '(no file)' }),
            ...names.map((name) => element('option', { value: name, textContent: name })),
        );
        if (folder.has(previous)) select.value = previous;
        else select.value = names.find((name) => name.toLowerCase().endsWith(extension)) ?? '';
    }
    showCommand();
}

function setFileField(tool, name, file) {
    const select = $(fieldId(tool, name));
    select.value = file;
    showCommand();
}

// ---- running -----------------------------------------------------------

let lastRun = null;
let running = false;

function setRunning(on) {
    running = on;
    for (const id of ['run-form', 'run-free']) $(id).disabled = on;
}

async function run(tool, args) {
    if (running) return;
    setRunning(true);
    const before = new Set(folder.keys());
    const files = Object.fromEntries([...folder].map(([name, file]) => [name, file.bytes]));
    $('run-command').textContent = commandLineOf(tool, args);
    $('run-status').textContent = '';
    $('run-console').textContent = 'Running…';
    let result;
    try {
        result = await runTool(tool, args, files);
    } catch (error) {
        $('run-console').textContent = `The tool could not be run: ${error.message}`;
        lastRun = null;
        $('run-files').hidden = true;
        $('run-no-files').hidden = true;
        setRunning(false);
        return;
    }
    const written = Object.keys(result.files).sort();
    for (const name of written) addFile(name, result.files[name], tool);
    lastRun = { tool, args, status: result.status, stdout: result.stdout, written };
    $('run-console').textContent = textDecoder.decode(result.stdout);
    $('run-status').textContent = String(result.status);
    $('run-status').classList.toggle('failed', result.status !== 0);
    refresh();
    // Counts of runs shown: listed (console text, status, written files),
    // then drawn (the previews too). Scripts that drive the page wait on them.
    document.body.dataset.listed = String(Number(document.body.dataset.listed ?? 0) + 1);
    // The listing shows before the previews are drawn.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const input = [...args].reverse().find((arg) => before.has(arg) && isModel(arg) && !written.includes(arg));
    const output = written.find(isModel);
    if (input) showIn('input', input);
    if (output) showIn('output', output);
    setRunning(false);
    document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
}

function renderRunFiles(runResult) {
    const body = $('run-files').tBodies[0];
    body.replaceChildren();
    for (const name of runResult.written) {
        const file = folder.get(name);
        if (!file) continue;
        const actions = element('td', { className: 'actions' }, downloadLink(name, file.bytes));
        if (isModel(name)) {
            actions.append(button('Preview', () => showIn('output', name), `Preview ${name} as output`));
            const next = NEXT_TOOL[runResult.tool];
            if (next && (next === 'apexgauge') === (modelKind(name) === 'off')) {
                actions.append(
                    button(`Use in ${next}`, () => {
                        chooseTool(next);
                        setFileField(next, 'input', name);
                        $(fieldId(next, FORMS[next][0].name)).focus();
                    }),
                );
            }
        }
        body.append(
            element(
                'tr',
                {},
                element('td', { className: 'name', textContent: name }),
                element('td', { className: 'number', textContent: String(file.bytes.length) }),
                actions,
            ),
        );
    }
    $('run-files').hidden = runResult.written.length === 0;
    $('run-no-files').hidden = runResult.written.length > 0;
}

function setUpRunning() {
    $('tool-form').addEventListener('submit', (event) => {
        event.preventDefault();
        const tool = chosenTool();
        run(tool, argumentsOf(tool, formValues(tool)));
    });
    $('edit-command').addEventListener('click', () => {
        $('free-command').value = $('command-shown').textContent;
        $('free-command').focus();
    });
    $('free-form').addEventListener('submit', (event) => {
        event.preventDefault();
        const { words, error } = splitCommandLine($('free-command').value);
        $('free-error').textContent = '';
        if (error) {
            $('free-error').textContent = error;
        } else if (!words.length || !TOOLS.includes(words[0])) {
            $('free-error').textContent = `A command line starts with one of the tools: ${TOOLS.join(', ')}.`;
        } else {
            run(words[0], words.slice(1));
        }
    });
    $('run-files').hidden = true;
    $('run-no-files').hidden = true;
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
// The bytes each view shows.
const drawn = { input: null, output: null };
// The vertices clicked so far for apexgauge's triad, and the view they are in.
let triad = { pane: null, vertices: [] };

function showIn(pane, name) {
    const choice = $(`${pane}-choice`);
    choice.value = name;
    drawPane(pane);
}

function drawPane(pane) {
    const name = $(`${pane}-choice`).value;
    const note = $(`${pane}-note`);
    const file = folder.get(name);
    // A file shown already is not parsed again: the VRML loader takes a while.
    if (file && drawn[pane] === file.bytes) return;
    drawn[pane] = file ? file.bytes : null;
    if (triad.pane === pane) {
        triad = { pane: null, vertices: [] };
        $('triad-note').textContent = '';
    }
    if (!file) {
        views[pane].clear();
        note.textContent = name ? `${name} is no longer in the working folder.` : 'No model shown.';
        return;
    }
    try {
        const shown = views[pane].show(modelKind(name), textDecoder.decode(file.bytes));
        note.textContent =
            shown.vertices === null
                ? `${name}: ${shown.meshes} shape${shown.meshes === 1 ? '' : 's'}`
                : `${name}: ${shown.vertices} vertices; click three of them for apexgauge`;
    } catch (error) {
        views[pane].clear();
        note.textContent = `No 3D view of ${name}: ${error.message}`;
    }
}

function refreshViewChoices() {
    const names = [...folder.keys()].filter(isModel).sort();
    for (const pane of ['input', 'output']) {
        const choice = $(`${pane}-choice`);
        const previous = choice.value;
        choice.replaceChildren(
            element('option', { value: '', textContent: '(none)' }),
            ...names.map((name) => element('option', { value: name, textContent: name })),
        );
        choice.value = folder.has(previous) ? previous : '';
        // A removed file leaves its view.
        if (previous && !folder.has(previous)) drawPane(pane);
    }
}

function setUpPreviews() {
    for (const pane of ['input', 'output']) {
        const canvas = $(`${pane}-view`);
        views[pane] = createPreview(canvas);
        $(`${pane}-choice`).addEventListener('change', () => drawPane(pane));
        views[pane].onVertexPicked((index) => pickVertex(pane, index));
    }
    refreshViewChoices();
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

function refresh() {
    renderFolder();
    refreshFileFields();
    refreshViewChoices();
}

async function start() {
    buildForms();
    setUpFilePicking();
    setUpRunning();
    setUpPreviews();
    refresh();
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
