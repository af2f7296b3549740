// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core. Every run in the page is checked against the native
// build run on the same files: the console text, the status and every
// written file, byte for byte.
//
// POLYTOOLS_SITE_URL is the served site, POLYTOOLS_SITE_DIR its folder,
// POLYTOOLS_NATIVE_BIN the native build's bin folder; tests/web/run.sh sets
// them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { decodePng } from './png.mjs';

const SITE = process.env.POLYTOOLS_SITE_URL;
// The forms as the site has them, from the tables the site build dumped.
const { FORMS } = await import(pathToFileURL(join(process.env.POLYTOOLS_SITE_DIR ?? '.', 'commands.js')));
const NATIVE = process.env.POLYTOOLS_NATIVE_BIN;
const EXAMPLES = fileURLToPath(new URL('../../examples/', import.meta.url));
const BACKGROUND = [0x33, 0x40, 0x4d];

let context;
let origin;
const foreign = [];
const seen = [];
const dialogs = [];
const pageErrors = [];
let profile;

before(async () => {
    assert.ok(SITE, 'POLYTOOLS_SITE_URL names the served site');
    assert.ok(NATIVE, 'POLYTOOLS_NATIVE_BIN names the native build\'s bin folder');
    origin = new URL(SITE).origin;
    profile = mkdtempSync(join(tmpdir(), 'polytools-chromium-'));
    context = await launchBrowser(profile, { acceptDownloads: true });
    context.on('request', (request) => {
        const url = request.url();
        if (url.startsWith('blob:') || url.startsWith('data:')) return;
        seen.push(url);
        if (new URL(url).origin !== origin) foreign.push(url);
    });
});

after(async () => {
    await context?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openPage(viewport) {
    const page = await context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    page.on('dialog', async (dialog) => {
        dialogs.push(dialog.message());
        await dialog.dismiss();
    });
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(SITE);
    await page.waitForSelector('body[data-ready=true]');
    return page;
}

// The native tool on a copy of `files` in an empty folder.
function runNative(files, tool, args) {
    const folder = mkdtempSync(join(tmpdir(), 'polytools-native-'));
    try {
        for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
        const run = spawnSync(join(NATIVE, tool), args, { cwd: folder, stdio: ['ignore', 'pipe', 'inherit'] });
        assert.equal(run.error, undefined);
        const written = {};
        for (const name of readdirSync(folder)) {
            const bytes = readFileSync(join(folder, name));
            if (!files[name] || !bytes.equals(files[name])) written[name] = bytes;
        }
        return { status: run.status === 255 ? -1 : run.status, stdout: run.stdout.toString('utf8'), written };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// Clicks `start` and waits for the run to be shown; returns what the page
// shows: console text, status, and each listed file's bytes from its
// download link.
async function pageRun(page, start) {
    const runs = Number((await page.getAttribute('body', 'data-runs')) ?? 0);
    await start();
    await page.waitForFunction((count) => Number(document.body.dataset.runs ?? 0) === count, runs + 1);
    const written = await page.evaluate(async () => {
        const found = {};
        for (const row of document.querySelectorAll('#run-files tbody tr')) {
            const name = row.cells[0].textContent;
            const link = row.querySelector('a[download]');
            const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
            let text = '';
            for (const byte of bytes) text += String.fromCharCode(byte);
            found[name] = { base64: btoa(text), listedSize: Number(row.cells[1].textContent) };
        }
        return found;
    });
    const files = {};
    for (const [name, { base64, listedSize }] of Object.entries(written)) {
        files[name] = Buffer.from(base64, 'base64');
        assert.equal(listedSize, files[name].length, `the listed size of ${name}`);
    }
    return {
        status: Number(await page.textContent('#run-status')),
        stdout: await page.textContent('#run-console'),
        written: files,
    };
}

// The page's run against the native one on `folder`, which then takes the
// written files as the page's working folder does.
function assertSameRun(shown, folder, tool, args) {
    const native = runNative(folder, tool, args);
    const what = `${tool} ${args.join(' ')}`;
    assert.equal(shown.stdout, native.stdout, `console text of ${what}`);
    assert.equal(shown.status, native.status, `status of ${what}`);
    assert.deepEqual(Object.keys(shown.written).sort(), Object.keys(native.written).sort(), `files written by ${what}`);
    for (const [name, bytes] of Object.entries(native.written)) {
        assert.ok(shown.written[name].equals(bytes), `${name} from ${what} equals the native build's`);
        folder[name] = bytes;
    }
    return native;
}

// Sets every field of the tool's form: `values` names the ones to fill, the
// others are emptied.
async function fillForm(page, tool, values) {
    await page.check(`#tool-${tool}`);
    for (const field of FORMS[tool]) {
        const selector = `#${tool}-${field.name}`;
        const value = values[field.name];
        if (field.kind === 'flag') await page.setChecked(selector, Boolean(value));
        else if (field.kind === 'file') await page.selectOption(selector, value ?? '');
        else await page.fill(selector, value ?? '');
    }
}

function readExamples(names) {
    return Object.fromEntries(names.map((name) => [name, readFileSync(join(EXAMPLES, name))]));
}

// Pixels of a screenshot that are not the preview's background.
function modelPixels(png) {
    const { width, height, rgba } = decodePng(png);
    const differs = (x, y) => {
        const at = (y * width + x) * 4;
        return BACKGROUND.reduce((sum, value, k) => sum + Math.abs(rgba[at + k] - value), 0) > 30;
    };
    // The element's box may start part way into a pixel: its outer row of
    // pixels can show the page around it.
    let count = 0;
    for (let y = 2; y < height - 2; ++y) for (let x = 2; x < width - 2; ++x) if (differs(x, y)) ++count;
    return {
        share: count / ((width - 4) * (height - 4)),
        centre: differs(width >> 1, height >> 1),
        corners: [differs(2, 2), differs(width - 3, 2), differs(2, height - 3), differs(width - 3, height - 3)],
    };
}

test('each tool run through its form on uploaded files writes what the native build writes', async () => {
    const page = await openPage();
    const names = ['cube.wrl', 'rhombic.wrl', 'tessary-frame.wrl', 'twonets.wrl'];
    await page.setInputFiles('#file-picker', names.map((name) => join(EXAMPLES, name)));
    await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, names.length);
    // A file dropped on the page joins them, as picked ones do.
    await page.evaluate(async (text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([text], 'ombrel.wrl'));
        document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, readFileSync(join(EXAMPLES, 'ombrel.wrl'), 'latin1'));
    names.push('ombrel.wrl');
    await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, names.length);
    const folder = readExamples(names);
    const listed = await page.$$eval('#file-table tbody tr', (rows) => rows.map((row) => [row.cells[0].textContent, Number(row.cells[1].textContent)]));
    assert.deepEqual(Object.fromEntries(listed), Object.fromEntries(names.map((name) => [name, folder[name].length])));
    const cases = [
        ['meshport', { o: true, r: true, input: 'rhombic.wrl' }, ['-o', '-r', 'rhombic.wrl'], 'meshport -o -r rhombic.wrl'],
        ['meshport', { m: true, s: true, input: 'twonets.wrl', output: 'merged.txt' }, ['-s', '-m', 'twonets.wrl', 'merged.txt'], 'meshport -s -m twonets.wrl merged.txt'],
        ['huecarry', { source: 'cube.wrl', destination: 'tessary-frame.wrl' }, ['cube.wrl', 'tessary-frame.wrl'], 'huecarry cube.wrl tessary-frame.wrl'],
        ['huecarry', { source: 'cube.wrl', destination: 'twonets.wrl' }, ['cube.wrl', 'twonets.wrl'], 'huecarry cube.wrl twonets.wrl'],
        ['skinwrap', { f: 'Glass03', c: 'Chrome', v: 'gold', input: 'tessary-frame.wrl' }, ['-f', 'Glass03', '-c', 'Chrome', '-v', 'gold', 'tessary-frame.wrl'], 'skinwrap -f Glass03 -c Chrome -v gold tessary-frame.wrl'],
        ['skinwrap', { f: 'wood.jpg', s: '3', input: 'cube.wrl', output: "cube's wood.wrl" }, ['-f', 'wood.jpg', '-s', '3', 'cube.wrl', "cube's wood.wrl"], `skinwrap -f wood.jpg -s 3 cube.wrl 'cube'\\''s wood.wrl'`],
        ['facetblend', { amount: '1.5', input: 'twonets.wrl' }, ['-1.5', 'twonets.wrl'], 'facetblend -1.5 twonets.wrl'],
        ['apexgauge', { v: true, input: 'rhombic.wrl.off', vertex1: '2', vertex2: '8', vertex3: '6' }, ['-v', 'rhombic.wrl.off', '2', '8', '6'], 'apexgauge -v rhombic.wrl.off 2 8 6'],
    ];
    for (const [tool, values, args, commandLine] of cases) {
        await fillForm(page, tool, values);
        assert.equal(await page.textContent('#command-shown'), commandLine);
        const shown = await pageRun(page, () => page.click('#run-form'));
        assertSameRun(shown, folder, tool, args);
    }
    // A listed file downloads as the tool wrote it.
    const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.locator('#file-table tr', { hasText: 'rhombic.wrl.off' }).locator('a[download]').click(),
    ]);
    assert.equal(download.suggestedFilename(), 'rhombic.wrl.off');
    assert.ok(readFileSync(await download.path()).equals(folder['rhombic.wrl.off']));
    await page.close();
});

test('the typical road walks inside the page, each output fed to the next tool without a download', async () => {
    const page = await openPage();
    const folder = readExamples(['cube.wrl', 'tessary-frame.wrl']);
    for (const name of Object.keys(folder)) await page.click(`button[aria-label="Add the example ${name}"]`);
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);

    await fillForm(page, 'huecarry', { source: 'cube.wrl', destination: 'tessary-frame.wrl' });
    assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'huecarry', ['cube.wrl', 'tessary-frame.wrl']);

    await page.click('#run-files button:text("Use in skinwrap")');
    assert.equal(await page.inputValue('#skinwrap-input'), 'tessary-frame.color.wrl');
    assert.equal(await page.textContent('#material-count'), '498 of 498 materials');
    await page.fill('#material-search', 'GLASS');
    assert.equal(await page.textContent('#material-count'), '35 of 498 materials');
    for (const [target, material] of [['f', 'Gold'], ['c', 'Chrome'], ['v', 'Ruby']]) {
        await page.check(`input[name=material-target][value=${target}]`);
        await page.fill('#material-search', material.toLowerCase());
        await page.click(`#material-list button[aria-label="Use ${material}"]`);
    }
    assert.equal(await page.textContent('#command-shown'), 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl');
    // By keyboard: the list is one Tab stop; the arrow keys walk it and Enter
    // takes the material (here only to -v, and back again).
    await page.fill('#material-search', 'rub');
    await page.focus('#material-search');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Use Ruby');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#skinwrap-v'), 'BlackRubber');
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#skinwrap-v'), 'Ruby');
    assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'skinwrap', ['-f', 'Gold', '-c', 'Chrome', '-v', 'Ruby', 'tessary-frame.color.wrl']);

    await page.click('#run-files button:text("Use in facetblend")');
    assert.equal(await page.textContent('#command-shown'), 'facetblend tessary-frame.color.texture.wrl');
    assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'facetblend', ['tessary-frame.color.texture.wrl']);

    await fillForm(page, 'meshport', { o: true, input: 'tessary-frame.wrl' });
    assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'meshport', ['-o', 'tessary-frame.wrl']);

    // The OFF file is in the output view; three clicks on its vertices fill
    // apexgauge's triad.
    await page.click('#run-files button:text("Use in apexgauge")');
    assert.equal(await page.inputValue('#apexgauge-input'), 'tessary-frame.wrl.off');
    await page.locator('#output-view').scrollIntoViewIfNeeded();
    const canvas = await page.locator('#output-view').boundingBox();
    for (const vertex of [0, 1, 2]) {
        const at = await page.evaluate((index) => window.polytoolsPage.vertexOnScreen('output', index), vertex);
        await page.mouse.click(canvas.x + at.x, canvas.y + at.y);
    }
    assert.equal(await page.textContent('#command-shown'), 'apexgauge tessary-frame.wrl.off 0 1 2');
    const gauge = assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'apexgauge', ['tessary-frame.wrl.off', '0', '1', '2']);
    assert.match(gauge.stdout, /= 90\.00000000000 \(degrees\)/);
    await page.close();
});

test('a usage error shows the usage text and -1, and opens no dialog', async () => {
    const page = await openPage();
    await page.click('button[aria-label="Add the example cube.wrl"]');
    await page.waitForSelector('#file-table tbody tr');
    const folder = readExamples(['cube.wrl']);
    for (const commandLine of ['skinwrap', 'skinwrap cube.wrl', 'meshport -x cube.wrl', 'apexgauge cube.wrl 1 1 2', 'huecarry -m cube.wrl']) {
        await page.fill('#free-command', commandLine);
        const shown = await pageRun(page, () => page.press('#free-command', 'Enter'));
        const [tool, ...args] = commandLine.split(' ');
        const native = assertSameRun(shown, folder, tool, args);
        assert.equal(native.status, -1);
        assert.equal(await page.textContent('#run-status'), '-1');
        assert.match(shown.stdout, new RegExp(`Usage: ${tool} `));
    }
    assert.deepEqual(dialogs, []);
    await page.close();
});

test('20 runs in one page stay correct', async () => {
    const page = await openPage();
    for (const name of ['cube.wrl', 'twonets.wrl']) await page.click(`button[aria-label="Add the example ${name}"]`);
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    const folder = readExamples(['cube.wrl', 'twonets.wrl']);
    const commandLines = [];
    for (let k = 0; k < 20; ++k) {
        commandLines.push(
            [
                `facetblend -${k + 1}.25 cube.wrl smooth${k}.wrl`,
                `meshport -o twonets.wrl net${k}.txt`,
                `apexgauge net${k - 1}.off 0 1 2`,
                'huecarry cube.wrl twonets.wrl',
                `skinwrap -f Neon${String(k).padStart(2, '0')} -s ${k} smooth${k - 3}.wrl`,
            ][k % 5],
        );
    }
    for (const commandLine of commandLines) {
        await page.fill('#free-command', commandLine);
        const shown = await pageRun(page, () => page.click('#run-free'));
        const [tool, ...args] = commandLine.split(' ');
        assertSameRun(shown, folder, tool, args);
    }
    await page.close();
});

test('the previews show the models where they stand', async () => {
    const page = await openPage();
    for (const name of ['cube.wrl', 'tessary-frame.wrl']) await page.click(`button[aria-label="Add the example ${name}"]`);
    await page.fill('#free-command', 'meshport -o cube.wrl');
    await pageRun(page, () => page.click('#run-free'));
    await page.fill('#free-command', 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.wrl');
    await pageRun(page, () => page.click('#run-free'));
    for (const [pane, name] of [
        ['input', 'cube.wrl'],
        ['output', 'cube.wrl.off'],
        ['input', 'tessary-frame.wrl'],
        ['output', 'tessary-frame.texture.wrl'],
    ]) {
        await page.selectOption(`#${pane}-choice`, name);
        assert.match(await page.textContent(`#${pane}-note`), new RegExp(`^${name.replaceAll('.', '\\.')}: `));
        const pixels = modelPixels(await page.locator(`#${pane}-view`).screenshot());
        assert.ok(pixels.centre, `the model of ${name} stands at the centre of the view`);
        assert.ok(pixels.share > 0.1, `the model of ${name} covers ${pixels.share} of the view`);
        assert.deepEqual(pixels.corners, [false, false, false, false], `the corners of the view of ${name} show the background`);
    }
    // The keyboard turns a focused view.
    const before = await page.locator('#output-view').screenshot();
    await page.focus('#output-view');
    for (let k = 0; k < 4; ++k) await page.keyboard.press('ArrowLeft');
    assert.ok(!before.equals(await page.locator('#output-view').screenshot()), 'the arrow keys turn the view');
    await page.selectOption('#input-choice', '');
    const empty = modelPixels(await page.locator('#input-view').screenshot());
    assert.equal(empty.share, 0, 'an empty view is all background');
    await page.close();
});

test('at a phone\'s width the page fits and runs', async () => {
    const page = await openPage({ width: 390, height: 844 });
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);
    await page.click('button[aria-label="Add the example cube.wrl"]');
    await page.fill('#free-command', 'facetblend cube.wrl');
    const shown = await pageRun(page, () => page.click('#run-free'));
    assertSameRun(shown, readExamples(['cube.wrl']), 'facetblend', ['cube.wrl']);
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);
    await page.close();
});

test('once loaded, the page works offline', async () => {
    const page = await openPage();
    await page.evaluate(() => navigator.serviceWorker.ready);
    const kept = await page.evaluate(async () => {
        const names = await (await fetch('site-files.json')).json();
        const cache = await caches.open('polytools');
        const missing = [];
        for (const name of names) if (!(await cache.match(name))) missing.push(name);
        return { count: names.length, missing };
    });
    assert.ok(kept.count > 20);
    assert.deepEqual(kept.missing, []);
    await context.setOffline(true);
    try {
        await page.reload();
        await page.waitForSelector('body[data-ready=true]');
        // The network is really gone: what the page never kept is not to be had.
        const unkept = await page.evaluate(() => fetch('never-kept.wrl').then((r) => r.status, () => 'refused'));
        assert.equal(unkept, 'refused');
        await page.click('button[aria-label="Add the example twonets.wrl"]');
        await page.fill('#free-command', 'meshport -o twonets.wrl');
        const shown = await pageRun(page, () => page.click('#run-free'));
        assertSameRun(shown, readExamples(['twonets.wrl']), 'meshport', ['-o', 'twonets.wrl']);
    } finally {
        await context.setOffline(false);
    }
    await page.close();
});

test('the page asks for nothing outside its origin, opens no dialog and throws no error', () => {
    assert.ok(seen.some((url) => url.endsWith('/tools/skinwrap.wasm')), 'the requests were seen');
    assert.deepEqual(foreign, []);
    assert.deepEqual(dialogs, []);
    assert.deepEqual(pageErrors, []);
});
