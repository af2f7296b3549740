// What the browser tests share: a browser on a fresh profile that watches
// every request, long task and error of its pages, the page opened on an
// empty working folder, a run in the page as a user starts it, and the
// native build run on the same files for what the run must give.
//
// POLYTOOLS_SITE_URL is the served site, POLYTOOLS_SITE_DIR its folder,
// POLYTOOLS_NATIVE_BIN the native build's bin folder; tests/web/run.sh sets
// them.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

export const SITE = process.env.POLYTOOLS_SITE_URL;
export const NATIVE = process.env.POLYTOOLS_NATIVE_BIN;
export const EXAMPLES = fileURLToPath(new URL('../../examples/', import.meta.url));
// The forms as the site has them, from the tables the site build dumped.
const { FORMS } = await import(pathToFileURL(join(process.env.POLYTOOLS_SITE_DIR ?? '.', 'commands.js')));
const AXE = fileURLToPath(new URL('../../node_modules/axe-core/axe.min.js', import.meta.url));

// A browser with what its pages did: requests outside the origin, dialogs of
// the browser's own (alert, confirm), errors thrown.
export async function startBrowser(options = {}) {
    assert.ok(SITE, 'POLYTOOLS_SITE_URL names the served site');
    assert.ok(NATIVE, "POLYTOOLS_NATIVE_BIN names the native build's bin folder");
    const origin = new URL(SITE).origin;
    const profile = mkdtempSync(join(tmpdir(), 'polytools-chromium-'));
    const context = await launchBrowser(profile, { acceptDownloads: true, ...options });
    const watched = { foreign: [], seen: [], dialogs: [], pageErrors: [] };
    context.on('request', (request) => {
        const url = request.url();
        if (url.startsWith('blob:') || url.startsWith('data:')) return;
        watched.seen.push(url);
        if (new URL(url).origin !== origin) watched.foreign.push(url);
    });
    // Every task of the main thread over 50 ms, from the page's first moment.
    await context.addInitScript(() => {
        window.polytoolsLongTasks = [];
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) window.polytoolsLongTasks.push({ start: entry.startTime, duration: entry.duration });
        }).observe({ type: 'longtask', buffered: true });
    });
    return {
        context,
        watched,
        async close() {
            await context.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A page of the site, ready; its folder emptied unless `keep`.
export async function openPage(browser, { viewport, keep } = {}) {
    const page = await browser.context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    page.on('dialog', async (dialog) => {
        browser.watched.dialogs.push(dialog.message());
        await dialog.dismiss();
    });
    page.on('pageerror', (error) => browser.watched.pageErrors.push(error.message));
    await page.goto(SITE);
    await page.waitForSelector('body[data-ready=true]');
    if (!keep && (await page.$$('#file-table tbody tr')).length) {
        await page.click('#clear-folder');
        await page.click('#ask-choices button:text("Clear folder")');
        await page.waitForSelector('#no-files:not([hidden])');
    }
    return page;
}

// The longest main-thread task that began after `since` (the page's clock).
export async function longestTaskSince(page, since) {
    return page.evaluate((from) => Math.max(0, ...window.polytoolsLongTasks.filter((t) => t.start >= from).map((t) => t.duration)), since);
}

// The page's JS heap after a garbage collection, in bytes.
export async function heapUsed(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.enable');
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    await cdp.detach();
    return usedSize;
}

// The folder's listing: name -> size.
export async function listing(page, table = '#file-table') {
    return Object.fromEntries(await page.$$eval(`${table} tbody tr`, (rows) => rows.map((row) => [row.cells[0].textContent, Number(row.cells[1].textContent)])));
}

// The bytes of a listed file, from its download link.
export async function listedBytes(page, name, table = '#file-table') {
    const base64 = await page.evaluate(
        async ([wanted, where]) => {
            for (const row of document.querySelectorAll(`${where} tbody tr`)) {
                if (row.cells[0].textContent !== wanted) continue;
                const bytes = new Uint8Array(await (await fetch(row.querySelector('a[download]').href)).arrayBuffer());
                let text = '';
                for (const byte of bytes) text += String.fromCharCode(byte);
                return btoa(text);
            }
            return null;
        },
        [name, table],
    );
    return base64 === null ? null : Buffer.from(base64, 'base64');
}

// The native tool on a copy of `files` in an empty folder: what it printed,
// its status, and every file it created or wrote (its name then stands for
// another file, or the same one changed), with the bytes of each.
export function runNative(files, tool, args) {
    const folder = mkdtempSync(join(tmpdir(), 'polytools-native-'));
    try {
        const before = {};
        for (const [name, bytes] of Object.entries(files)) {
            writeFileSync(join(folder, name), bytes);
            const stat = statSync(join(folder, name), { bigint: true });
            before[name] = `${stat.ino} ${stat.mtimeNs} ${stat.size}`;
        }
        const run = spawnSync(join(NATIVE, tool), args, { cwd: folder, stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 26 });
        assert.equal(run.error, undefined);
        const written = {};
        const changed = new Set();
        for (const name of readdirSync(folder)) {
            const stat = statSync(join(folder, name), { bigint: true });
            if (before[name] === `${stat.ino} ${stat.mtimeNs} ${stat.size}`) continue;
            written[name] = readFileSync(join(folder, name));
            if (!files[name] || !written[name].equals(files[name])) changed.add(name);
        }
        return { status: run.status === 255 ? -1 : run.status, stdout: run.stdout.toString('utf8'), written, changed };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// Starts a run with `start` and waits until the page has shown it (its
// previews too); returns what the page shows: console text, status, and each
// listed file's bytes from its download link.
export async function pageRun(page, start) {
    const runs = Number((await page.getAttribute('body', 'data-runs')) ?? 0);
    await start();
    await page.waitForFunction((count) => Number(document.body.dataset.runs ?? 0) === count, runs + 1, { timeout: 120000 });
    const files = {};
    for (const [name, size] of Object.entries(await listing(page, '#run-files'))) {
        files[name] = await listedBytes(page, name, '#run-files');
        assert.equal(size, files[name].length, `the listed size of ${name}`);
    }
    const status = await page.textContent('#run-status');
    const words = /^(done|failed) \((-?\d+)\)$/.exec(status);
    assert.ok(words, `the status reads in words: ${status}`);
    return { status: Number(words[2]), statusText: status, stdout: await page.textContent('#run-console'), written: files };
}

// The page's run against the native one on `folder`, which then takes the
// written files as the page's working folder does. The page lists what the
// tool wrote: every file whose bytes changed, and no file it did not write.
export function assertSameRun(shown, folder, tool, args) {
    const native = runNative(folder, tool, args);
    const what = `${tool} ${args.join(' ')}`;
    assert.equal(shown.stdout, native.stdout, `console text of ${what}`);
    assert.equal(shown.status, native.status, `status of ${what}`);
    assert.equal(shown.statusText, native.status === 0 ? 'done (0)' : `failed (${native.status})`);
    for (const name of native.changed) assert.ok(name in shown.written, `${what} lists ${name}`);
    for (const name of Object.keys(shown.written)) assert.ok(name in native.written, `${what} wrote ${name}`);
    for (const [name, bytes] of Object.entries(shown.written)) {
        assert.ok(bytes.equals(native.written[name]), `${name} from ${what} equals the native build's`);
        folder[name] = bytes;
    }
    return native;
}

// Sets every field of the tool's form: `values` names the ones to fill, the
// others are emptied.
export async function fillForm(page, tool, values) {
    await page.check(`#tool-${tool}`);
    for (const field of FORMS[tool]) {
        const selector = `#${tool}-${field.name}`;
        const value = values[field.name];
        if (field.kind === 'flag') await page.setChecked(selector, Boolean(value));
        else if (field.kind === 'file') await page.selectOption(selector, value ?? '');
        else await page.fill(selector, value ?? '');
    }
}

export function readExamples(names) {
    return Object.fromEntries(names.map((name) => [name, readFileSync(join(EXAMPLES, name))]));
}

export async function addExamples(page, names) {
    const before = (await page.$$('#file-table tbody tr')).length;
    for (const name of names) await page.click(`button[aria-label="Add the example ${name}"]`);
    await page.waitForFunction((count) => document.querySelectorAll('#file-table tbody tr').length === count, before + names.length);
}

// Waits until a preview pane has shown its model or said why not.
export async function previewDone(page, pane, timeout = 30000) {
    await page.waitForFunction((note) => !document.getElementById(note).textContent.startsWith('Preparing'), `${pane}-note`, { timeout });
}

// axe-core's violations of serious or critical impact on the page as it is.
export async function seriousViolations(page) {
    if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
    const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations);
    return violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}
