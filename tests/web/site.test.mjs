// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core. Every run in the page is checked against the native
// build run on the same files: the console text, the status and every
// written file, byte for byte; and the page keeps its promises around the
// runs: the folder kept, nothing replaced unasked, every run undoable.
//
// POLYTOOLS_SITE_URL is the served site, POLYTOOLS_SITE_DIR its folder,
// POLYTOOLS_NATIVE_BIN the native build's bin folder; tests/web/run.sh sets
// them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { decodePng } from './png.mjs';
import {
    EXAMPLES,
    addExamples,
    assertSameRun,
    fillForm,
    listedBytes,
    listing,
    openPage as open,
    pageRun,
    previewDone,
    runNative,
    readExamples,
    seriousViolations,
    startBrowser,
} from './page.mjs';

const BACKGROUND = [0x33, 0x40, 0x4d];

let browser;
let foreign;
let seen;
let dialogs;
let pageErrors;

before(async () => {
    browser = await startBrowser();
    ({ foreign, seen, dialogs, pageErrors } = browser.watched);
});

after(async () => {
    await browser?.close();
});

const openPage = (viewport, options = {}) => open(browser, { viewport, ...options });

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
    await page.setInputFiles(
        '#file-picker',
        names.map((name) => join(EXAMPLES, name)),
    );
    await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, names.length);
    // A file dropped on the page joins them, as picked ones do.
    await page.evaluate(
        async (text) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([text], 'ombrel.wrl'));
            document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
        },
        readFileSync(join(EXAMPLES, 'ombrel.wrl'), 'latin1'),
    );
    names.push('ombrel.wrl');
    await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, names.length);
    const folder = readExamples(names);
    const listed = await page.$$eval('#file-table tbody tr', (rows) => rows.map((row) => [row.cells[0].textContent, Number(row.cells[1].textContent)]));
    assert.deepEqual(Object.fromEntries(listed), Object.fromEntries(names.map((name) => [name, folder[name].length])));
    const cases = [
        ['meshport', { o: true, r: true, input: 'rhombic.wrl' }, ['-o', '-r', 'rhombic.wrl'], 'meshport -o -r rhombic.wrl'],
        [
            'meshport',
            { m: true, s: true, input: 'twonets.wrl', output: 'merged.txt' },
            ['-s', '-m', 'twonets.wrl', 'merged.txt'],
            'meshport -s -m twonets.wrl merged.txt',
        ],
        ['huecarry', { source: 'cube.wrl', destination: 'tessary-frame.wrl' }, ['cube.wrl', 'tessary-frame.wrl'], 'huecarry cube.wrl tessary-frame.wrl'],
        ['huecarry', { source: 'cube.wrl', destination: 'twonets.wrl' }, ['cube.wrl', 'twonets.wrl'], 'huecarry cube.wrl twonets.wrl'],
        [
            'skinwrap',
            { f: 'Glass03', c: 'Chrome', v: 'gold', input: 'tessary-frame.wrl' },
            ['-f', 'Glass03', '-c', 'Chrome', '-v', 'gold', 'tessary-frame.wrl'],
            'skinwrap -f Glass03 -c Chrome -v gold tessary-frame.wrl',
        ],
        [
            'skinwrap',
            { f: 'wood.jpg', s: '3', input: 'cube.wrl', output: "cube's wood.wrl" },
            ['-f', 'wood.jpg', '-s', '3', 'cube.wrl', "cube's wood.wrl"],
            `skinwrap -f wood.jpg -s 3 cube.wrl 'cube'\\''s wood.wrl'`,
        ],
        ['facetblend', { amount: '1.5', input: 'twonets.wrl' }, ['-1.5', 'twonets.wrl'], 'facetblend -1.5 twonets.wrl'],
        [
            'apexgauge',
            { v: true, input: 'rhombic.wrl.off', vertex1: '2', vertex2: '8', vertex3: '6' },
            ['-v', 'rhombic.wrl.off', '2', '8', '6'],
            'apexgauge -v rhombic.wrl.off 2 8 6',
        ],
    ];
    for (const [tool, values, args, commandLine] of cases) {
        await fillForm(page, tool, values);
        assert.equal(await page.textContent('#command-shown'), commandLine);
        const shown = await pageRun(page, () => page.click('#run-form'));
        assertSameRun(shown, folder, tool, args);
    }
    // A listed file downloads as the tool wrote it.
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#file-table tr', { hasText: 'rhombic.wrl.off' }).locator('a[download]').click()]);
    assert.equal(download.suggestedFilename(), 'rhombic.wrl.off');
    assert.ok(readFileSync(await download.path()).equals(folder['rhombic.wrl.off']));
    await page.close();
});

test('the typical road walks inside the page, each output fed to the next tool without a download', async () => {
    const page = await openPage();
    const folder = readExamples(['cube.wrl', 'tessary-frame.wrl']);
    await addExamples(page, Object.keys(folder));

    await fillForm(page, 'huecarry', { source: 'cube.wrl', destination: 'tessary-frame.wrl' });
    assertSameRun(await pageRun(page, () => page.click('#run-form')), folder, 'huecarry', ['cube.wrl', 'tessary-frame.wrl']);

    await page.click('#run-files button:text("Use in skinwrap")');
    assert.equal(await page.inputValue('#skinwrap-input'), 'tessary-frame.color.wrl');
    assert.equal(await page.textContent('#material-count'), '498 of 498 materials');
    await page.fill('#material-search', 'GLASS');
    assert.equal(await page.textContent('#material-count'), '35 of 498 materials');
    for (const [target, material] of [
        ['f', 'Gold'],
        ['c', 'Chrome'],
        ['v', 'Ruby'],
    ]) {
        await page.check(`input[name=material-target][value=${target}]`);
        await page.fill('#material-search', material.toLowerCase());
        await page.click(`#material-list button[aria-label="Use ${material}"]`);
        assert.match(await page.textContent('#material-chosen'), new RegExp(`^${material} is skinwrap's -${target} now: skinwrap `));
    }
    assert.equal(await page.textContent('#command-shown'), 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl');
    // From the list back to the field it filled.
    await page.click('#material-back');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'skinwrap-v');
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
        assert.equal(await page.textContent('#run-status'), 'failed (-1)');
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
        await previewDone(page, pane);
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
    // Linked, a turn of one view turns the other; unlinked, it does not.
    for (const linked of [false, true]) {
        await page.setChecked('#link-views', linked);
        const output = await page.locator('#output-view').screenshot();
        await page.focus('#input-view');
        for (let k = 0; k < 4; ++k) await page.keyboard.press('ArrowRight');
        assert.equal(!output.equals(await page.locator('#output-view').screenshot()), linked, `the output view turned with the input: linked ${linked}`);
    }
    await page.selectOption('#input-choice', '');
    const empty = modelPixels(await page.locator('#input-view').screenshot());
    assert.equal(empty.share, 0, 'an empty view is all background');
    await page.close();
});

test("at a phone's width the page fits and runs", async () => {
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
    await browser.context.setOffline(true);
    try {
        await page.reload();
        await page.waitForSelector('body[data-ready=true]');
        // The network is really gone: what the page never kept is not to be had.
        const unkept = await page.evaluate(() =>
            fetch('never-kept.wrl').then(
                (r) => r.status,
                () => 'refused',
            ),
        );
        assert.equal(unkept, 'refused');
        await page.click('button[aria-label="Add the example twonets.wrl"]');
        await page.fill('#free-command', 'meshport -o twonets.wrl');
        const shown = await pageRun(page, () => page.click('#run-free'));
        assertSameRun(shown, readExamples(['twonets.wrl']), 'meshport', ['-o', 'twonets.wrl']);
    } finally {
        await browser.context.setOffline(false);
    }
    await page.close();
});

// Chooses in the page's own dialog; fails when it did not ask.
async function answer(page, choice) {
    await page.waitForSelector('#ask-dialog[open]');
    await page.click(`#ask-choices button:text-matches("^${choice}")`);
    await page.waitForSelector('#ask-dialog:not([open])', { state: 'attached' });
}

// Drops files ({ name: text }) on the page together, as one drop.
async function dropFiles(page, files) {
    await page.evaluate((dropped) => {
        const transfer = new DataTransfer();
        for (const [name, content] of Object.entries(dropped)) transfer.items.add(new File([content], name));
        document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, files);
}

const dropFile = (page, name, text) => dropFiles(page, { [name]: text });

test('a name already in the folder asks: replace, keep both, or cancel', async () => {
    const page = await openPage();
    const cube = readExamples(['cube.wrl'])['cube.wrl'];
    await addExamples(page, ['cube.wrl']);
    const other = '#VRML V2.0 utf8\n# another cube\n';
    for (const [choice, expected] of [
        ['Cancel', { 'cube.wrl': cube.length }],
        ['Keep both', { 'cube.wrl': cube.length, 'cube (2).wrl': other.length }],
        ['Keep both', { 'cube.wrl': cube.length, 'cube (2).wrl': other.length, 'cube (3).wrl': other.length }],
        ['Replace', { 'cube.wrl': other.length, 'cube (2).wrl': other.length, 'cube (3).wrl': other.length }],
    ]) {
        await dropFile(page, 'cube.wrl', other);
        await answer(page, choice);
        await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, Object.keys(expected).length);
        await page.waitForFunction(
            (size) =>
                [...document.querySelectorAll('#file-table tbody tr')].find((row) => row.cells[0].textContent === 'cube.wrl')?.cells[1].textContent === String(size),
            expected['cube.wrl'],
        );
        assert.deepEqual(await listing(page), expected, `after ${choice}`);
    }
    assert.equal((await listedBytes(page, 'cube (2).wrl')).toString(), other);
    // An example clicked again asks as well.
    await page.click('button[aria-label="Add the example cube.wrl"]');
    await answer(page, 'Replace');
    await page.waitForFunction(
        (size) => [...document.querySelectorAll('#file-table tbody tr')].find((row) => row.cells[0].textContent === 'cube.wrl')?.cells[1].textContent === String(size),
        cube.length,
    );
    assert.ok((await listedBytes(page, 'cube.wrl')).equals(cube));
    await page.close();
});

test('a run that replaces a file is undone, also after a reload, which keeps the folder', async () => {
    let page = await openPage();
    const folder = readExamples(['cube.wrl', 'twonets.wrl']);
    await addExamples(page, Object.keys(folder));
    // The output is named after a file of the folder: the tool replaces it,
    // as on a console, and the page keeps the replaced one.
    await page.fill('#free-command', 'skinwrap -f Gold cube.wrl twonets.wrl');
    const shown = await pageRun(page, () => page.click('#run-free'));
    assertSameRun(shown, { ...folder }, 'skinwrap', ['-f', 'Gold', 'cube.wrl', 'twonets.wrl']);
    assert.ok(!shown.written['twonets.wrl'].equals(folder['twonets.wrl']));
    await page.fill('#free-command', 'meshport -o cube.wrl');
    await pageRun(page, () => page.click('#run-free'));
    const afterRuns = await listing(page);
    assert.deepEqual(Object.keys(afterRuns).sort(), ['cube.wrl', 'cube.wrl.off', 'cube.wrl.txt', 'twonets.wrl']);

    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    assert.deepEqual(await listing(page), afterRuns, 'the folder after a reload');
    assert.ok((await listedBytes(page, 'twonets.wrl')).equals(shown.written['twonets.wrl']));

    assert.equal(await page.textContent('#undo'), 'Undo meshport -o cube.wrl');
    await page.click('#undo');
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    assert.equal(await page.textContent('#undo'), 'Undo skinwrap -f Gold cube.wrl twonets.wrl');
    await page.click('#undo');
    await page.waitForFunction(() => document.querySelector('#undo').disabled);
    await page.close();
    // A page opened anew finds the folder as it was before both runs.
    page = await openPage(undefined, { keep: true });
    assert.deepEqual(await listing(page), { 'cube.wrl': folder['cube.wrl'].length, 'twonets.wrl': folder['twonets.wrl'].length });
    for (const name of Object.keys(folder)) assert.ok((await listedBytes(page, name)).equals(folder[name]), `${name} is back`);
    await page.close();
});

test('Undo takes back the last ten runs, newest first, each to the version before it', async () => {
    const page = await openPage();
    await addExamples(page, ['cube.wrl']);
    const versions = [];
    for (let k = 1; k <= 11; ++k) {
        await page.fill('#free-command', `facetblend -${k} cube.wrl`);
        versions.push((await pageRun(page, () => page.click('#run-free'))).written['cube.smooth.wrl']);
    }
    for (let k = 11; k >= 2; --k) {
        assert.equal(await page.textContent('#undo'), `Undo facetblend -${k} cube.wrl`);
        await page.click('#undo');
        await page.waitForFunction((text) => document.getElementById('undo').textContent !== text, `Undo facetblend -${k} cube.wrl`);
        assert.ok((await listedBytes(page, 'cube.smooth.wrl')).equals(versions[k - 2]), `after undoing run ${k}`);
    }
    // The first run is past the ten kept.
    assert.equal(await page.isDisabled('#undo'), true);
    await page.close();
});

// Makes the `nth` write to the page's store from now on (to the private
// file system or to IndexedDB) fail as a full storage fails, in the page or
// in one of its workers (`realm`), and lets every write after it through;
// 0 lets every write through.
async function failWrite(realm, nth) {
    await realm.evaluate((n) => {
        const full = () => new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        globalThis.polytoolsWrites ??= { close: FileSystemWritableFileStream.prototype.close, put: IDBObjectStore.prototype.put };
        let left = n;
        FileSystemWritableFileStream.prototype.close = function close() {
            return --left === 0 ? Promise.reject(full()) : globalThis.polytoolsWrites.close.call(this);
        };
        IDBObjectStore.prototype.put = function put(...args) {
            if (--left === 0) throw full();
            return globalThis.polytoolsWrites.put.apply(this, args);
        };
    }, nth);
}

// The keys of the page's store, from the private file system itself.
function storedKeys(page) {
    return page.evaluate(async () => {
        const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('polytools');
        const keys = [];
        for await (const name of folder.keys()) keys.push(decodeURIComponent(name));
        return keys.sort();
    });
}

test('when the storage fails part way, adding files, keeping a run and Undo change nothing and say so', async () => {
    const page = await openPage();
    const folder = readExamples(['cube.wrl', 'twonets.wrl']);
    await addExamples(page, Object.keys(folder));
    await page.fill('#free-command', 'meshport cube.wrl');
    assertSameRun(await pageRun(page, () => page.click('#run-free')), { ...folder }, 'meshport', ['cube.wrl']);
    const state = async () => ({ listing: await listing(page), keys: await storedKeys(page), undo: await page.textContent('#undo') });
    const unchanged = await state();
    const full = "this browser's storage for the page is full";
    const waitForNote = async (id, pattern) => {
        await page.waitForFunction(([note, source]) => new RegExp(source).test(document.getElementById(note).textContent), [id, pattern.source]);
        return page.textContent(`#${id}`);
    };

    // Two files dropped together, one of them replacing cube.wrl: their
    // two new versions are written, then the list.
    for (const nth of [1, 2, 3]) {
        await page.evaluate(() => (document.getElementById('folder-note').textContent = ''));
        await failWrite(page, nth);
        await dropFiles(page, { 'cube.wrl': '#VRML V2.0 utf8\n# another cube\n', 'new.wrl': '#VRML V2.0 utf8\n' });
        await answer(page, 'Replace');
        const note = await waitForNote('folder-note', /./);
        assert.equal(note, `cube.wrl, new.wrl could not be added: ${full} (remove files, or clear the folder, to make room). The folder is as it was.`, `write ${nth}`);
        assert.deepEqual(await state(), unchanged, `after write ${nth} failed`);
        assert.ok((await listedBytes(page, 'cube.wrl')).equals(folder['cube.wrl']));
    }

    // A run that replaces twonets.wrl: the worker writes what the tool
    // wrote, then the page writes the list.
    const args = ['-f', 'Gold', 'cube.wrl', 'twonets.wrl'];
    const native = runNative(folder, 'skinwrap', args);
    const worker = page.workers().find((w) => w.url().endsWith('/run-worker.js'));
    for (const [where, realm] of [
        ['in the worker', worker],
        ['in the page', page],
    ]) {
        const runs = Number(await page.getAttribute('body', 'data-runs'));
        await failWrite(realm, 1);
        await page.fill('#free-command', `skinwrap ${args.join(' ')}`);
        await page.click('#run-free');
        await page.waitForFunction((count) => Number(document.body.dataset.runs) === count, runs + 1);
        assert.equal(await page.textContent('#run-status'), 'not kept', where);
        assert.equal(
            await page.textContent('#run-summary'),
            `The run's files could not be kept: ${full} (remove files, or clear the folder, to make room). The folder is as it was before the run.`,
        );
        assert.equal(await page.textContent('#run-console'), native.stdout, 'the console shows what the tool printed');
        assert.deepEqual(await state(), unchanged, `after the write ${where} failed`);
    }

    await failWrite(page, 1);
    await page.click('#undo');
    assert.equal(
        await waitForNote('folder-note', /undone/),
        `The run could not be undone: ${full} (remove files, or clear the folder, to make room). The folder is as it was.`,
    );
    assert.deepEqual(await state(), unchanged, 'after Undo failed');

    // A reload finds the folder as the failures left it, and with the
    // storage well again the same changes go through.
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    assert.deepEqual(await state(), unchanged, 'after a reload');
    await page.fill('#free-command', `skinwrap ${args.join(' ')}`);
    assertSameRun(await pageRun(page, () => page.click('#run-free')), { ...folder }, 'skinwrap', args);
    await page.click('#undo');
    await page.waitForFunction(() => document.getElementById('undo').textContent === 'Undo meshport cube.wrl');
    assert.deepEqual(await state(), unchanged, 'after the run and its Undo');
    await page.close();
});

// Starts what `start` does in the page or worker `realm` and holds its
// `nth` write to the private file system (the file made, its bytes not yet
// in) until the returned call lets it through.
async function holdWrite(realm, nth, start) {
    await realm.evaluate((n) => {
        const close = FileSystemWritableFileStream.prototype.close;
        let left = n;
        FileSystemWritableFileStream.prototype.close = function held() {
            if (--left > 0) return close.call(this);
            FileSystemWritableFileStream.prototype.close = close;
            return new Promise((resolve) => {
                globalThis.polytoolsRelease = () => resolve(close.call(this));
            });
        };
    }, nth);
    await start();
    while (!(await realm.evaluate(() => 'polytoolsRelease' in globalThis))) await new Promise((resolve) => setTimeout(resolve, 20));
    return () => realm.evaluate(() => globalThis.polytoolsRelease());
}

// The folder's listing once it holds `count` files.
async function listingOf(page, count) {
    await page.waitForFunction((rows) => document.querySelectorAll('#file-table tbody tr').length === rows, count);
    return listing(page);
}

test("two tabs share the folder: a run in one keeps its outputs while the other opens and adds, and neither loses the other's changes", async () => {
    const first = await openPage();
    const folder = readExamples(['cube.wrl']);
    await addExamples(first, ['cube.wrl']);
    await first.fill('#free-command', 'facetblend cube.wrl');
    assertSameRun(await pageRun(first, () => first.click('#run-free')), folder, 'facetblend', ['cube.wrl']);

    // The next run in the first tab is held in its worker with its first
    // output written and its second about to be.
    const worker = first.workers().find((w) => w.url().endsWith('/run-worker.js'));
    let second;
    await first.fill('#free-command', 'meshport -o cube.wrl');
    const shown = await pageRun(first, async () => {
        const release = await holdWrite(worker, 2, () => first.click('#run-free'));
        // A second tab opens on the folder and adds a file meanwhile.
        second = await openPage(undefined, { keep: true });
        await addExamples(second, ['twonets.wrl']);
        await release();
    });
    assertSameRun(shown, { ...folder }, 'meshport', ['-o', 'cube.wrl']);
    Object.assign(folder, shown.written, readExamples(['twonets.wrl']));

    const sizes = (files) => Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, bytes.length]));
    const expectFolder = async (files, what) => {
        for (const page of [first, second]) {
            assert.deepEqual(await listingOf(page, Object.keys(files).length), sizes(files), what);
            await page.reload();
            await page.waitForSelector('body[data-ready=true]');
            assert.deepEqual(await listing(page), sizes(files), `${what}, after a reload`);
            for (const [name, bytes] of Object.entries(files)) assert.ok((await listedBytes(page, name)).equals(bytes), `${name} ${what}`);
        }
    };
    await expectFolder(folder, 'in both tabs after the run');

    // A change in each tab at once: both are kept, and so is the first
    // tab's run for Undo in either.
    await Promise.all([first.click('button[aria-label="Add the example rhombic.wrl"]'), second.click('button[aria-label="Add the example ombrel.wrl"]')]);
    Object.assign(folder, readExamples(['rhombic.wrl', 'ombrel.wrl']));
    await expectFolder(folder, 'in both tabs after a change in each');
    for (const page of [first, second]) assert.equal(await page.textContent('#undo'), 'Undo meshport -o cube.wrl');

    // A name free in both tabs, taken by the first while the second writes
    // its file of that name: the second's is kept beside, and says so.
    const texts = { 'new.wrl': '#VRML V2.0 utf8\n# from the first tab\n', 'new (2).wrl': '#VRML V2.0 utf8\n# from the second\n' };
    const release = await holdWrite(second, 1, () => dropFile(second, 'new.wrl', texts['new (2).wrl']));
    await dropFile(first, 'new.wrl', texts['new.wrl']);
    await first.waitForFunction(() => document.getElementById('folder-note').textContent === 'Added new.wrl.');
    await release();
    await second.waitForFunction(() => document.getElementById('folder-note').textContent.startsWith('Added'));
    assert.equal(await second.textContent('#folder-note'), 'Added new (2).wrl.');
    for (const [name, text] of Object.entries(texts)) folder[name] = Buffer.from(text);
    await expectFolder(folder, 'in both tabs after each added a file of one name');
    await first.close();
    await second.close();
});

test('a rerun that writes the same bytes lists its file, with download, preview and Use in', async () => {
    const page = await openPage();
    const folder = readExamples(['cube.wrl']);
    await addExamples(page, ['cube.wrl']);
    for (let k = 0; k < 2; ++k) {
        await page.fill('#free-command', 'skinwrap -f Gold cube.wrl');
        const shown = await pageRun(page, () => page.click('#run-free'));
        const native = assertSameRun(shown, folder, 'skinwrap', ['-f', 'Gold', 'cube.wrl']);
        assert.deepEqual(Object.keys(shown.written), Object.keys(native.written), `run ${k + 1}`);
        assert.deepEqual(Object.keys(shown.written), ['cube.texture.wrl']);
        const row = page.locator('#run-files tbody tr');
        for (const action of ['a[download]', 'button:text("Preview")', 'button:text("Use in facetblend")']) assert.equal(await row.locator(action).count(), 1, action);
    }
    assert.equal(await page.isHidden('#run-no-files'), true);
    await page.close();
});

test('a form marks what it misses in place and does not run; bad files get plain words', async () => {
    const page = await openPage();
    const runs = await page.getAttribute('body', 'data-runs');
    await page.check('#tool-apexgauge');
    await page.click('#run-form');
    for (const field of ['input', 'vertex1', 'vertex2', 'vertex3']) {
        assert.equal(await page.getAttribute(`#apexgauge-${field}`, 'aria-invalid'), 'true', field);
        assert.notEqual(await page.textContent(`#apexgauge-${field}-error`), '');
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'apexgauge-input');
    await page.fill('#apexgauge-vertex1', '0');
    assert.equal(await page.getAttribute('#apexgauge-vertex1', 'aria-invalid'), null);
    await addExamples(page, ['cube.wrl']);
    await fillForm(page, 'skinwrap', { input: 'cube.wrl' });
    await page.click('#run-form');
    assert.match(await page.textContent('#skinwrap-f-error'), /at least one of -f, -c, -v/);
    assert.equal(await page.getAttribute('body', 'data-runs'), runs, 'no run started');
    assert.doesNotMatch(await page.textContent('#run-console'), /Usage/);

    const cases = [
        ['empty.wrl', '', /empty.wrl is empty/],
        ['junk.wrl', 'PK\u0003\u0004\u0000\u0001binary', /junk.wrl is not a VRML 97 file: it is not text/],
        ['old.wrl', '#VRML V1.0 ascii\nSeparator { }\n', /old.wrl is not a VRML 97 file: it is VRML 1.0/],
        ['words.wrl', 'hello\n', /words.wrl is not a VRML 97 file: its first line is "hello"/],
        ['broken.wrl', '#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] \n', /The preview cannot read broken.wrl/],
        ['bad.off', 'OFF\n2 1 0\n0 0 0\n', /bad.off is not an OFF model as apexgauge reads it/],
        [
            'wood.wrl',
            readFileSync(join(EXAMPLES, 'cube.wrl'), 'latin1').replace('material', 'texture ImageTexture { url "wood.jpg" } material'),
            /leaves out its image texture \(wood.jpg\)/,
        ],
    ];
    for (const [name, text, words] of cases) {
        await dropFile(page, name, text);
        await page.waitForSelector(`#file-table tr:has-text("${name}")`);
        await page.selectOption('#input-choice', name);
        await previewDone(page, 'input');
        const note = await page.textContent('#input-note');
        assert.match(note, words, name);
        assert.doesNotMatch(note, /THREE|Lexer|undefined/, name);
    }
    await page.close();
});

test('"Download all" gives the folder as one zip; the page says what its storage holds', async () => {
    const page = await openPage();
    await addExamples(page, ['cube.wrl', 'twonets.wrl']);
    await page.fill('#free-command', 'meshport -o cube.wrl');
    await pageRun(page, () => page.click('#run-free'));
    const files = {};
    for (const name of Object.keys(await listing(page))) files[name] = await listedBytes(page, name);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-all')]);
    assert.equal(download.suggestedFilename(), 'polytools-folder.zip');
    const unpacked = unzipSync(new Uint8Array(readFileSync(await download.path())));
    assert.deepEqual(Object.keys(unpacked).sort(), Object.keys(files).sort());
    for (const [name, bytes] of Object.entries(files)) assert.ok(Buffer.from(unpacked[name]).equals(bytes), name);
    const total = Object.values(files).reduce((sum, bytes) => sum + bytes.length, 0);
    assert.match(
        await page.textContent('#storage-note'),
        new RegExp(`^4 files, ${(total / 1024).toFixed(1)} KB, kept in this browser \\(the private file system\\).* storage holds `),
    );
    await page.close();
});

test('the net text and OFF outputs can be read in the page', async () => {
    const page = await openPage();
    await addExamples(page, ['cube.wrl']);
    await page.fill('#free-command', 'meshport -o cube.wrl');
    const shown = await pageRun(page, () => page.click('#run-free'));
    for (const name of ['cube.wrl.txt', 'cube.wrl.off']) {
        await page.click(`#run-files button[aria-label="Read ${name}"]`);
        await page.waitForSelector('#text-dialog[open]');
        assert.equal(await page.textContent('#text-title'), name);
        assert.equal(await page.textContent('#text-shown'), shown.written[name].toString('utf8'));
        await page.click('#text-close');
    }
    await page.close();
});

test('at 1,280 px the files, form, console, status and both previews show together', async () => {
    const page = await openPage({ width: 1280, height: 800 });
    await addExamples(page, ['cube.wrl']);
    await fillForm(page, 'meshport', { o: true, input: 'cube.wrl' });
    await pageRun(page, () => page.click('#run-form'));
    assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page did not scroll');
    // A column longer than the screen scrolls on its own, as filling the
    // form's last field scrolled the tool's; seen from its top here.
    await page.evaluate(() => {
        for (const id of ['files-section', 'tool-section', 'run-section']) document.getElementById(id).scrollTop = 0;
    });
    // Each is on the screen and not hidden by its column's scrolling: the
    // page finds it at its own centre. The run's column ends with what each
    // written file offers, "Use in apexgauge" the last of them.
    const actions = await page.$$('#run-files td.actions > *');
    const offered = await Promise.all(actions.map((action) => action.textContent()));
    assert.deepEqual(offered, ['Download', 'Preview', 'Read', 'Use in apexgauge', 'Download', 'Read'], 'what the written files offer');
    const shown = ['#file-table', '#tool-about', '#meshport-input', '#run-form', '#run-status', '#run-console', '#input-view', '#output-view'].map((selector) => [
        selector,
        page.locator(selector),
    ]);
    for (const [k, action] of actions.entries()) shown.push([`the run's action ${k + 1}, ${await action.textContent()}`, action]);
    for (const [what, target] of shown) {
        const box = await target.boundingBox();
        assert.ok(box && box.y >= 0 && box.y + box.height <= 800 && box.x + box.width <= 1280, `${what} at ${JSON.stringify(box)}`);
        const found = await target.evaluate(
            (element, [x, y]) => element.contains(document.elementFromPoint(x, y)),
            [box.x + box.width / 2, box.y + Math.min(box.height / 2, 10)],
        );
        assert.ok(found, `${what} shows at its place`);
    }
    await page.close();
});

// A point moved `steps` times by (dx, dy): the path of one finger.
function path(start, dx, dy, steps) {
    return Array.from({ length: steps + 1 }, (_, k) => ({ x: start.x + k * dx, y: start.y + k * dy }));
}

// Fingers put on the screen together, drawn along their paths (all of one
// length) a step a frame, then lifted one at a time, the last one first.
async function touch(page, fingers) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    const at = (k) => fingers.map((points, id) => ({ ...points[k], id }));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
    for (let k = 1; k < fingers[0].length; ++k) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(k) });
        await page.waitForTimeout(16);
    }
    const last = at(fingers[0].length - 1);
    for (let left = last.length - 1; left >= 0; --left) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: last.slice(0, left) });
    }
    await page.waitForTimeout(300);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    await cdp.detach();
}

test('on a phone the result scrolls into view and takes focus; one finger on a preview scrolls, two or a tap turn it', async () => {
    const page = await openPage({ width: 390, height: 844 });
    await addExamples(page, ['cube.wrl']);
    await fillForm(page, 'meshport', { o: true, input: 'cube.wrl' });
    await pageRun(page, () => page.click('#run-form'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'run-result');
    const result = await page.locator('#run-result').boundingBox();
    assert.ok(result.y >= -1 && result.y < 844 / 2, `the result at ${result.y}`);
    assert.match(await page.textContent('#run-summary'), /^meshport: Vertices: 8/);
    // Touch targets of 44 px, console lines that wrap, nothing wider than the screen.
    const small = await page.$$eval('button, select, input[type=text], a[download]', (nodes) =>
        nodes
            .filter((n) => n.offsetParent !== null)
            .filter((n) => {
                const r = n.getBoundingClientRect();
                return r.height < 44 || r.width < 44;
            })
            .map((n) => n.outerHTML.slice(0, 80)),
    );
    assert.deepEqual(small, []);
    assert.equal(await page.$eval('#run-console', (pre) => pre.scrollWidth <= pre.clientWidth), true);
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);

    // A long name breaks into lines only after its separators.
    const long = 'tessary-frame_wireframe.color.texture.smooth.wrl';
    await dropFile(page, long, '#VRML V2.0 utf8\n');
    await page.waitForSelector(`#file-table tr:has-text("${long}")`);
    const breaks = await page.evaluate((name) => {
        const cell = [...document.querySelectorAll('#file-table td.name')].find((td) => td.textContent === name);
        const found = [];
        let text = '';
        let top = null;
        const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (let k = 0; k < node.length; ++k) {
                const range = document.createRange();
                range.setStart(node, k);
                range.setEnd(node, k + 1);
                const y = range.getBoundingClientRect().top;
                if (top !== null && y > top + 1) found.push(text.slice(-1));
                top = y;
                text += node.data[k];
            }
        }
        return found;
    }, long);
    assert.ok(breaks.length > 0, 'the name takes more than one line at this width');
    for (const last of breaks) assert.match(last, /[./_ -]/, `a line of ${long} ends in ${last}`);

    await page.locator('#output-view').scrollIntoViewIfNeeded();
    const before = await page.evaluate(() => window.scrollY);
    const view = await page.locator('#output-view').boundingBox();
    const shot = await page.locator('#output-view').screenshot();
    const x = Math.round(view.x + view.width / 2);
    const y = Math.round(view.y + view.height / 2);
    // One finger drawn up the lower part of the view.
    await touch(page, [path({ x, y: y + Math.round(view.height * 0.3) }, 0, -20, 10)]);
    const scrolled = await page.evaluate(() => window.scrollY);
    assert.ok(scrolled > before + 100, `the page scrolled from ${before} to ${scrolled}`);
    await page.evaluate((top) => window.scrollTo(0, top), before);
    assert.ok(shot.equals(await page.locator('#output-view').screenshot()), 'the swipe left the model as it was');

    // A tap beside the model's vertices, two fingers drawn across or up the
    // view, and two fingers of which one rests on a vertex while the other
    // moves a little: each turns the model where it stands, and none picks a
    // vertex for apexgauge.
    const vertex = () => page.evaluate(() => window.polytoolsPage.vertexOnScreen('output', 0));
    const gestures = {
        tap: async () => [path({ x: Math.round(view.x + 8), y: Math.round(view.y + 8) }, 0, 0, 0)],
        'one finger resting on vertex 0': async () => {
            const at = await vertex();
            const rest = { x: Math.round(view.x + at.x), y: Math.round(view.y + at.y) };
            // The other finger moves across the line between the two: a turn
            // of a few degrees, which leaves the vertex under the resting one.
            return [path({ x: rest.x > x ? rest.x - 60 : rest.x + 60, y: rest.y }, 0, 2, 3), path(rest, 0, 0, 3)];
        },
        'two fingers across': async () => [path({ x: x - 40, y }, 12, 0, 10), path({ x: x + 40, y }, 12, 0, 10)],
        'two fingers up': async () => [path({ x: x - 40, y: y + 40 }, 0, -12, 10), path({ x: x + 40, y: y + 40 }, 0, -12, 10)],
    };
    for (const [name, fingers] of Object.entries(gestures)) {
        const from = await vertex();
        await touch(page, await fingers());
        const to = await vertex();
        assert.ok(Math.hypot(to.x - from.x, to.y - from.y) > 2, `${name} turned the model: ${JSON.stringify([from, to])}`);
        assert.equal(await page.textContent('#triad-note'), '', `${name} picked no vertex`);
        assert.equal(await page.evaluate(() => window.scrollY), before, `${name} left the page where it was`);
    }
    await page.close();
});

// Whether the whole of `selector` is on the screen as it stands.
function inSight(page, selector) {
    return page.$eval(selector, (node) => {
        const box = node.getBoundingClientRect();
        return box.width > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
    });
}

// What of the page shows past the right edge of the screen.
function pastTheEdge(page) {
    return page.evaluate(() =>
        [...document.querySelectorAll('body *')]
            .filter((node) => node.offsetParent !== null && node.getBoundingClientRect().right > window.innerWidth + 0.5)
            .map((node) => node.outerHTML.slice(0, 80)),
    );
}

test('on a phone a newcomer walks the road from the first screen, each next step beside the result it follows', async () => {
    const page = await openPage({ width: 390, height: 844 });
    // Emptying the folder of earlier tests scrolled to its button.
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.ok(await inSight(page, '#road-start'), 'the road is offered on the first screen');
    await page.click('#road-start');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'road-next');
    assert.ok(await inSight(page, '#road-next'));
    await page.click('#road-next');
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    const folder = readExamples(['cube.wrl', 'tessary-frame.wrl']);
    const { ROAD } = await import(join(process.env.POLYTOOLS_SITE_DIR, 'tools-info.js'));
    let next = '#road-next';
    for (const [k, { command }] of ROAD.steps.entries()) {
        assert.ok(await inSight(page, next), `step ${k + 2} is offered where the last one left the page`);
        const [tool, ...args] = command.split(' ');
        assertSameRun(await pageRun(page, () => page.click(next)), folder, tool, args);
        assert.ok(await inSight(page, '#run-status'), `the status of ${command} in sight`);
        assert.deepEqual(await pastTheEdge(page), [], `after ${command}`);
        next = '#road-after-next';
    }
    assert.match(await page.textContent('#road-after'), /^That was the last step of the road/);
    assert.equal(await page.isHidden('#road-after-next'), true);
    // A Preview button of the folder's list, far above the previews, shows
    // its model in sight.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('button[aria-label="Preview cube.wrl as input"]');
    await previewDone(page, 'input');
    assert.ok(await inSight(page, '#input-view'), 'the preview in sight');
    assert.match(await page.textContent('#input-note'), /^cube\.wrl: /);
    await page.close();
});

test('axe-core finds nothing serious on first load, each form, a run, an error and a question', async () => {
    const page = await openPage();
    const states = { 'first load': await seriousViolations(page) };
    await addExamples(page, ['cube.wrl']);
    for (const tool of ['meshport', 'huecarry', 'skinwrap', 'facetblend', 'apexgauge']) {
        await page.check(`#tool-${tool}`);
        states[`the form of ${tool}`] = await seriousViolations(page);
    }
    await page.fill('#free-command', 'meshport -o cube.wrl');
    await pageRun(page, () => page.click('#run-free'));
    states['a run'] = await seriousViolations(page);
    await page.fill('#free-command', 'huecarry cube.wrl');
    await pageRun(page, () => page.click('#run-free'));
    await page.check('#tool-apexgauge');
    await fillForm(page, 'apexgauge', {});
    await page.click('#run-form');
    states['an error'] = await seriousViolations(page);
    await page.click('button[aria-label="Add the example cube.wrl"]');
    await page.waitForSelector('#ask-dialog[open]');
    states['a question'] = await seriousViolations(page);
    await answer(page, 'Cancel');
    assert.deepEqual(states, Object.fromEntries(Object.keys(states).map((state) => [state, []])));
    await page.close();
});

test('each tool says what it does, reads and writes, and links its manual in the site', async () => {
    const page = await openPage();
    for (const tool of ['meshport', 'huecarry', 'skinwrap', 'facetblend', 'apexgauge']) {
        await page.check(`#tool-${tool}`);
        assert.match(await page.textContent('#tool-about'), /Reads .*; writes /);
        const href = await page.getAttribute('#tool-about a', 'href');
        const manual = await page.evaluate(async (url) => {
            const r = await fetch(url);
            return { ok: r.ok, text: await r.text() };
        }, href);
        assert.ok(manual.ok, href);
        assert.match(manual.text, new RegExp(`<h1[^>]*>${tool.toUpperCase()}|${tool}`, 'i'));
    }
    // The road, walked by its own button, ends at the angle of the README.
    await page.click('#road summary');
    await page.click('#road-next');
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    let shown;
    for (let step = 0; step < 5; ++step) shown = await pageRun(page, () => page.click('#road-next'));
    assert.match(shown.stdout, /Suggested Polygon Fit is a {2}4\.000 -gon/);
    await page.close();
});

test('where the private file system is missing, the folder lives in IndexedDB just as well', async () => {
    const other = await startBrowser();
    try {
        await other.context.addInitScript(() => {
            delete StorageManager.prototype.getDirectory;
        });
        const page = await open(other);
        assert.match(await page.textContent('#storage-note'), /\(IndexedDB\)/);
        const folder = readExamples(['cube.wrl', 'twonets.wrl']);
        await addExamples(page, Object.keys(folder));
        await page.fill('#free-command', 'skinwrap -f Gold cube.wrl twonets.wrl');
        assertSameRun(await pageRun(page, () => page.click('#run-free')), { ...folder }, 'skinwrap', ['-f', 'Gold', 'cube.wrl', 'twonets.wrl']);
        assert.match(await page.textContent('#output-note'), /^twonets\.wrl: /);
        const listed = await listing(page);
        // An Undo that the storage refuses changes nothing, here too.
        await failWrite(page, 1);
        await page.click('#undo');
        await page.waitForFunction(() => document.getElementById('folder-note').textContent.startsWith('The run could not be undone: '));
        assert.deepEqual(await listing(page), listed);
        await page.reload();
        await page.waitForSelector('body[data-ready=true]');
        assert.deepEqual(await listing(page), listed);
        await page.click('#undo');
        await page.waitForFunction(() => document.querySelector('#undo').disabled);
        assert.ok((await listedBytes(page, 'twonets.wrl')).equals(folder['twonets.wrl']));
        assert.deepEqual(other.watched.pageErrors, []);
        await page.close();
    } finally {
        await other.close();
    }
});

test('the page asks for nothing outside its origin, opens no dialog and throws no error', () => {
    assert.ok(
        seen.some((url) => url.endsWith('/tools/skinwrap.wasm')),
        'the requests were seen',
    );
    assert.deepEqual(foreign, []);
    assert.deepEqual(dialogs, []);
    assert.deepEqual(pageErrors, []);
});
