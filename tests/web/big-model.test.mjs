// The page with a 30 MB model, the first 48 face sets of bench/generate.py's
// limit.wrl (made here, not kept): each tool runs on it while the page stays
// responsive (no task of its main thread over 200 ms) and holds no more JS
// heap than three times what the run read and wrote; a cancelled run leaves
// the folder as it was; the preview answers within 5 s. Every output equals
// the native build's, byte for byte.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { heapUsed, listing, longestTaskSince, openPage, previewDone, runNative, startBrowser } from './page.mjs';

const GENERATE = fileURLToPath(new URL('../../bench/generate.py', import.meta.url));
const SETS = 48;
const LONGEST_TASK = 200;

let browser;
let folder;
const inputs = {};

// The header and the first `sets` face sets of a generated model.
function firstSets(text, sets) {
    const parts = text.split('\nShape {\n');
    return `${parts.slice(0, sets + 1).join('\nShape {\n')}\n`;
}

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'polytools-big-'));
    const generated = join(folder, 'generated');
    const made = spawnSync('python3', [GENERATE, generated, '--stream-mb', '1'], { stdio: ['ignore', 'ignore', 'inherit'] });
    assert.equal(made.status, 0);
    for (const [from, to] of [
        ['limit.wrl', 'model.wrl'],
        ['limit.source.wrl', 'source.wrl'],
    ]) {
        const text = readFileSync(join(generated, from), 'latin1');
        inputs[to] = Buffer.from(firstSets(text, SETS), 'latin1');
        writeFileSync(join(folder, to), inputs[to]);
        if (to === 'model.wrl') writeFileSync(join(folder, 'one.wrl'), firstSets(text, 1), 'latin1');
    }
    rmSync(generated, { recursive: true, force: true });
    assert.ok(inputs['model.wrl'].length > 30e6, `the model is ${inputs['model.wrl'].length} bytes`);
    browser = await startBrowser();
});

after(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
});

// A run through the typed command line, waited for; the page's clock at its start.
async function startRun(page, commandLine) {
    await page.fill('#free-command', commandLine);
    const runs = Number((await page.getAttribute('body', 'data-runs')) ?? 0);
    const since = await page.evaluate(() => performance.now());
    await page.click('#run-free');
    await page.waitForFunction((count) => Number(document.body.dataset.runs ?? 0) === count, runs + 1, { timeout: 300000 });
    return since;
}

async function downloaded(page, name) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#run-files tr', { hasText: name }).locator('a[download]').click()]);
    return readFileSync(await download.path());
}

test('a 30 MB model through each tool: the page answers throughout, its heap in proportion, its outputs native', async (t) => {
    const page = await openPage(browser, { viewport: { width: 1280, height: 800 } });
    // The measure itself: a task the page is kept busy in is seen.
    const busy = await page.evaluate(() => performance.now());
    await page.evaluate(
        () =>
            new Promise((resolve) =>
                setTimeout(() => {
                    const end = performance.now() + 300;
                    while (performance.now() < end);
                    resolve();
                }),
            ),
    );
    await page.waitForFunction((from) => window.polytoolsLongTasks.some((task) => task.start >= from), busy);
    assert.ok((await longestTaskSince(page, busy)) >= 290, 'a busy main thread shows as a long task');
    await page.setInputFiles(
        '#file-picker',
        Object.keys(inputs).map((name) => join(folder, name)),
    );
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    const files = { ...inputs };
    const figures = [];
    for (const commandLine of [
        'huecarry source.wrl model.wrl',
        'skinwrap -f Gold model.wrl',
        'facetblend model.wrl',
        'meshport -o model.wrl',
        'apexgauge model.wrl.off 0 1 2',
    ]) {
        const [tool, ...args] = commandLine.split(' ');
        const started = Date.now();
        const since = await startRun(page, commandLine);
        const seconds = (Date.now() - started) / 1000;
        const longest = await longestTaskSince(page, since);
        const heap = await heapUsed(page);
        const native = runNative(files, tool, args);
        const read = args.filter((arg) => arg in files).reduce((sum, arg) => sum + files[arg].length, 0);
        const wrote = Object.values(native.written).reduce((sum, bytes) => sum + bytes.length, 0);
        figures.push({ commandLine, seconds, longest, heap, read, wrote });
        assert.ok(longest <= LONGEST_TASK, `${commandLine}: a main-thread task of ${longest} ms`);
        assert.ok(heap <= 3 * (read + wrote), `${commandLine}: a heap of ${heap} bytes after reading ${read} and writing ${wrote}`);
        assert.equal(await page.textContent('#run-console'), native.stdout, commandLine);
        assert.equal(await page.textContent('#run-status'), native.status === 0 ? 'done (0)' : 'failed (-1)');
        const listed = await listing(page, '#run-files');
        for (const name of native.changed) assert.ok(name in listed, `${commandLine} lists ${name}`);
        for (const name of Object.keys(listed)) {
            const bytes = await downloaded(page, name);
            assert.ok(bytes.equals(native.written[name]), `${name} from ${commandLine} equals the native build's`);
            files[name] = bytes;
        }
    }
    // apexgauge stops at its limit of faces, as on the console.
    assert.match(await page.textContent('#run-console'), /Maximum Number of Faces is {2}16666/);

    // A model past 5 MB is previewed when asked; this one is too big to draw,
    // and the page says so in time, still answering.
    for (const [pane, name] of [
        ['input', 'model.wrl'],
        ['output', 'model.wrl.off'],
    ]) {
        await page.selectOption(`#${pane}-choice`, name);
        await page.click(`#${pane}-note button:text("Show preview")`);
        const since = await page.evaluate(() => performance.now());
        await previewDone(page, pane, 5000);
        const seconds = ((await page.evaluate(() => performance.now())) - since) / 1000;
        assert.match(await page.textContent(`#${pane}-note`), /too many to draw here/);
        const longest = await longestTaskSince(page, since);
        assert.ok(longest <= LONGEST_TASK, `the preview of ${name}: a main-thread task of ${longest} ms`);
        figures.push({ preview: name, seconds, longest, note: await page.textContent(`#${pane}-note`) });
    }
    t.diagnostic(JSON.stringify(figures));
    await page.close();
});

test('a cancelled run leaves the folder as it was, also after a reload', async () => {
    const page = await openPage(browser, { keep: true });
    const before = await listing(page);
    assert.ok('model.wrl' in before && 'model.smooth.wrl' in before, 'the folder of the runs above');
    const undo = await page.textContent('#undo');
    await page.fill('#free-command', 'huecarry source.wrl model.smooth.wrl model.wrl');
    // Cancel as soon as the run shows, long before two 30 MB files are read.
    await page.evaluate(() => {
        document.getElementById('run-free').click();
        setTimeout(() => document.getElementById('cancel-run').click(), 50);
    });
    await page.waitForFunction(() => document.getElementById('run-status').textContent === 'cancelled');
    assert.match(await page.textContent('#run-console'), /^Cancelled after .* The folder is as it was before the run\.$/);
    assert.deepEqual(await listing(page), before);
    assert.equal(await page.textContent('#undo'), undo);
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    assert.deepEqual(await listing(page), before);
    // The page runs again after a cancel, on a fresh worker.
    await startRun(page, 'apexgauge model.wrl.off 0 1 2');
    assert.equal(await page.textContent('#run-status'), 'failed (-1)');
    await page.close();
});

test('a model of one face set is drawn, smoothed too, within 5 s and without a long task', async (t) => {
    const page = await openPage(browser, { keep: true });
    await page.setInputFiles('#file-picker', [join(folder, 'one.wrl')]);
    await page.waitForSelector('#file-table tr:has-text("one.wrl")');
    const figures = [];
    await startRun(page, 'facetblend one.wrl');
    for (const [pane, name] of [
        ['input', 'one.wrl'],
        ['output', 'one.smooth.wrl'],
    ]) {
        // The run showed both already; shown again from the start here.
        await page.selectOption(`#${pane}-choice`, '');
        const since = await page.evaluate(() => performance.now());
        await page.selectOption(`#${pane}-choice`, name);
        await previewDone(page, pane, 5000);
        const seconds = ((await page.evaluate(() => performance.now())) - since) / 1000;
        assert.equal(await page.textContent(`#${pane}-note`), `${name}: 1 shape`);
        const longest = await longestTaskSince(page, since);
        assert.ok(longest <= LONGEST_TASK, `the preview of ${name}: a main-thread task of ${longest} ms`);
        figures.push({ preview: name, seconds, longest, note: await page.textContent(`#${pane}-note`) });
    }
    t.diagnostic(JSON.stringify(figures));
    await page.close();
});

test('the page asked for nothing outside its origin and threw no error', () => {
    assert.deepEqual(browser.watched.foreign, []);
    assert.deepEqual(browser.watched.pageErrors, []);
    assert.deepEqual(browser.watched.dialogs, []);
});
