// Every figure of bench/WEB-RESULTS.md, from one run on one machine:
// - each tool run on a bundled example in the page, timed from the click on
//   Run to the written files listed, in headless chromium;
// - the site's download size, gzipped, with and without three.js;
// - the page with a 30 MB model: tests/web/big-model.test.mjs run on the
//   same served site, and the figures it reports (the longest main-thread
//   task, the JS heap after each run, the preview times);
// - the five tools through runTool against the native build, on the inputs
//   of bench/generate.py, in rounds that take turns, and whether both give
//   the same bytes.
// Writes bench/WEB-RESULTS.md anew; a section of it that this does not
// write (such as "Where the time went") is kept at its end.
//
//   node bench/web.mjs [--site FOLDER] [--native BIN] [--wasm BIN] [--data FOLDER] [--before BIN]
//
// --site is an assembled site (default build/site/polytools-VERSION-web,
// from scripts/build-site.sh), served on loopback for the page's figures;
// --native and --wasm are the two builds' bin folders (default
// build/default/bin and build/wasm/bin); --data holds generate.py's inputs
// (default /tmp/polytools-bench, written there first when generate.py has
// changed, as bench/run.sh does); --before, another WebAssembly build's bin
// folder, adds its runTool beside this one's.
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { cpus, loadavg, release, tmpdir, totalmem, type } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { run } from 'node:test';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { findChromium, launchBrowser } from '../tests/web/browser.mjs';
import { folderFiles, median, timeRunTool } from './wasm.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const version = /project\(polytools VERSION ([0-9.]+)/.exec(readFileSync(join(repo, 'CMakeLists.txt'), 'utf8'))[1];
const { values: given } = parseArgs({
    options: { site: { type: 'string' }, native: { type: 'string' }, wasm: { type: 'string' }, data: { type: 'string' }, before: { type: 'string' } },
});
const site = resolve(given.site ?? join(repo, `build/site/polytools-${version}-web`));
const native = resolve(given.native ?? join(repo, 'build/default/bin'));
const wasm = resolve(given.wasm ?? join(repo, 'build/wasm/bin'));
const data = resolve(given.data ?? '/tmp/polytools-bench');
const before = given.before && resolve(given.before);
const RESULTS = join(repo, 'bench/WEB-RESULTS.md');
const RUNS = 10;
const TARGET_BYTES = 500 * 1024;
const BIG_MODEL_TEST = join(repo, 'tests/web/big-model.test.mjs');

// The road on the bundled examples; apexgauge reads what meshport wrote.
const COMMANDS = [
    ['huecarry', 'huecarry cube.wrl tessary-frame.wrl'],
    ['skinwrap', 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.wrl'],
    ['facetblend', 'facetblend tessary-frame.wrl'],
    ['meshport', 'meshport -o tessary-frame.wrl'],
    ['apexgauge', 'apexgauge tessary-frame.wrl.off 0 1 2'],
];

// The commands of bench/run.sh's WebAssembly rows. Each round times the
// native command `runs` times under hyperfine, then runTool as often (after
// one run of each that is not timed), so that a change in the machine's
// load falls on both alike; the medians are over all rounds.
const ROUNDS = 3;
const TOOL_RUNS = [
    { tool: 'huecarry', inputs: ['limit.source.wrl', 'limit.wrl'], args: ['limit.source.wrl', 'limit.wrl', 'huecarry.wrl'], runs: 3 },
    { tool: 'skinwrap', inputs: ['limit.wrl'], args: ['-f', 'Gold', 'limit.wrl', 'skinwrap.wrl'], runs: 3 },
    { tool: 'facetblend', inputs: ['limit.wrl'], args: ['limit.wrl', 'facetblend.wrl'], runs: 3 },
    { tool: 'meshport', inputs: ['limit.wrl'], args: ['-o', 'limit.wrl', 'meshport.txt'], runs: 3 },
    // A few ms a run: many runs, so that the medians hold.
    { tool: 'apexgauge', inputs: ['limit.off'], args: ['limit.off', '0', '1', '2'], runs: 20 },
];

function filesOf(folder) {
    return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory() ? filesOf(join(folder, entry.name)) : [join(folder, entry.name)]));
}

function sizes() {
    let all = 0;
    let withoutThree = 0;
    let raw = 0;
    for (const file of filesOf(site)) {
        const gzipped = gzipSync(readFileSync(file), { level: 9 }).length;
        all += gzipped;
        if (!relative(site, file).startsWith('vendor/three/')) {
            withoutThree += gzipped;
            raw += statSync(file).size;
        }
    }
    return { all, withoutThree, raw };
}

async function freePort() {
    return new Promise((resolve) => {
        const server = createServer().listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

function load() {
    return loadavg()
        .map((value) => value.toFixed(2))
        .join(' ');
}

// Each tool on the examples in the page, through its command-line field.
async function pageRuns(url, profile) {
    const rows = [];
    const context = await launchBrowser(profile);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready=true]');
    for (const name of ['cube.wrl', 'tessary-frame.wrl']) {
        await page.click(`button[aria-label="Add the example ${name}"]`);
    }
    await page.waitForFunction(() => document.querySelectorAll('#file-table tbody tr').length === 2);
    for (const [tool, commandLine] of COMMANDS) {
        await page.fill('#free-command', commandLine);
        const times = [];
        for (let k = 0; k <= RUNS; ++k) {
            // From the click to the run listed (console text, status and
            // the written files) and to its previews drawn, measured in the
            // page by the counts it keeps of both.
            times.push(
                await page.evaluate(
                    () =>
                        new Promise((resolve) => {
                            const { listed, runs } = document.body.dataset;
                            const start = performance.now();
                            let listedAfter = null;
                            const observer = new MutationObserver(() => {
                                if (listedAfter === null && document.body.dataset.listed !== listed) {
                                    listedAfter = performance.now() - start;
                                }
                                if (document.body.dataset.runs !== runs) {
                                    observer.disconnect();
                                    resolve({ listed: listedAfter, drawn: performance.now() - start });
                                }
                            });
                            observer.observe(document.body, { attributes: true, attributeFilter: ['data-listed', 'data-runs'] });
                            document.getElementById('run-free').click();
                        }),
                ),
            );
        }
        const status = await page.textContent('#run-status');
        const later = times.slice(1);
        rows.push({
            tool,
            commandLine,
            first: times[0],
            listed: median(later.map((time) => time.listed)),
            drawn: median(later.map((time) => time.drawn)),
            status,
        });
    }
    await context.close();
    return rows;
}

// The big-model test on the served site; the figures it reports as
// diagnostics (JSON arrays), in the order reported. It must pass whole.
async function bigModelFigures(url) {
    Object.assign(process.env, { POLYTOOLS_SITE_URL: url, POLYTOOLS_SITE_DIR: site, POLYTOOLS_NATIVE_BIN: native });
    const figures = [];
    const failed = [];
    let passed = 0;
    for await (const event of run({ files: [BIG_MODEL_TEST] })) {
        if (event.type === 'test:diagnostic' && event.data.message.startsWith('[')) figures.push(...JSON.parse(event.data.message));
        if (event.type === 'test:fail') failed.push(`${event.data.name}: ${event.data.details?.error?.message ?? 'failed'}`);
        if (event.type === 'test:pass' && (event.data.skip !== undefined || event.data.todo !== undefined)) failed.push(`${event.data.name}: skipped`);
        else if (event.type === 'test:pass') ++passed;
    }
    if (failed.length || passed === 0) throw new Error(`${relative(repo, BIG_MODEL_TEST)} did not pass, so its figures are not written:\n${failed.join('\n')}`);
    return figures;
}

// The inputs of generate.py, written again when it has changed since (the
// stamp that bench/run.sh keeps beside them).
function generateInputs() {
    const generator = join(repo, 'bench/generate.py');
    const stamp = createHash('sha256').update(readFileSync(generator)).digest('hex');
    const stampFile = join(data, '.generated');
    if (existsSync(stampFile) && readFileSync(stampFile, 'utf8').trim() === stamp) return;
    console.log(`generating the inputs in ${data}`);
    const made = spawnSync('python3', [generator, data], { stdio: 'inherit' });
    if (made.status !== 0) throw new Error('generate.py failed');
    writeFileSync(stampFile, `${stamp}\n`);
}

// A folder of hard links to `inputs`, for one tool's runs.
function linkedFolder(parent, name, inputs) {
    const folder = join(parent, name);
    mkdirSync(folder);
    for (const input of inputs) linkSync(join(data, input), join(folder, input));
    return folder;
}

function sameBytes(a, b) {
    return a.length === b.length && Buffer.from(a.buffer, a.byteOffset, a.length).equals(Buffer.from(b.buffer, b.byteOffset, b.length));
}

// Whether runTool's `result` is what the native tool gave on the same
// inputs: its status, console bytes and every file it wrote.
function sameAsNative(row, folder, result) {
    const ran = spawnSync(join(native, row.tool), row.args, { cwd: folder });
    const written = readdirSync(folder).filter((name) => !row.inputs.includes(name));
    const status = ((ran.status & 255) << 24) >> 24;
    return (
        status === result.status &&
        sameBytes(ran.stdout, result.stdout) &&
        written.length === Object.keys(result.files).length &&
        written.every((name) => name in result.files && sameBytes(readFileSync(join(folder, name)), result.files[name]))
    );
}

// hyperfine's times of the native command, in seconds; each run after a
// sync, so that none pays for writing back what the one before it wrote.
function nativeTimes(row, folder, scratch, runs) {
    const report = join(scratch, `${row.tool}.json`);
    const command = [join(native, row.tool), ...row.args].join(' ');
    const timed = spawnSync('hyperfine', ['-N', '--style', 'none', '--warmup', '1', '--runs', String(runs), '--prepare', 'sync', '--export-json', report, command], {
        cwd: folder,
        stdio: ['ignore', 'ignore', 'inherit'],
    });
    if (timed.status !== 0) throw new Error(`hyperfine failed on ${command}`);
    return JSON.parse(readFileSync(report, 'utf8')).results[0].times;
}

// runTool's times, in a node process of its own (bench/wasm.mjs), as lean
// as the page's worker that runs the tools.
function runToolTimes(tools, row, folder) {
    const timed = spawnSync(process.execPath, [join(repo, 'bench/wasm.mjs'), '--times', tools, String(row.runs), folder, row.tool, ...row.args], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'inherit'],
        maxBuffer: 1 << 20,
    });
    if (timed.status !== 0) throw new Error(`bench/wasm.mjs failed on ${row.tool} in ${tools}`);
    return JSON.parse(timed.stdout);
}

async function toolRuns() {
    generateInputs();
    const scratch = mkdtempSync(join(data, 'web-'));
    const rows = [];
    try {
        for (const row of TOOL_RUNS) {
            console.log(`runTool against native: ${row.tool} ${row.args.join(' ')}`);
            const wasmFolder = linkedFolder(scratch, `${row.tool}.wasm`, row.inputs);
            const { result } = await timeRunTool(wasm, 0, folderFiles(wasmFolder), row.tool, row.args);
            const same = sameAsNative(row, linkedFolder(scratch, `${row.tool}.same`, row.inputs), result);
            const folder = linkedFolder(scratch, `${row.tool}.native`, row.inputs);
            const timings = { native: [], wasm: [], before: [] };
            for (let round = 0; round < ROUNDS; ++round) {
                timings.native.push(...nativeTimes(row, folder, scratch, row.runs));
                timings.wasm.push(...runToolTimes(wasm, row, wasmFolder));
                if (before) timings.before.push(...runToolTimes(before, row, wasmFolder));
            }
            rows.push({
                command: `${row.tool} ${row.args.join(' ')}`,
                runs: row.runs * ROUNDS,
                native: median(timings.native),
                wasm: median(timings.wasm),
                before: before ? median(timings.before) : null,
                same,
            });
        }
    } finally {
        rmSync(scratch, { recursive: true, force: true });
    }
    return rows;
}

function chromiumVersion() {
    return spawnSync(findChromium(), ['--version'], { encoding: 'utf8' }).stdout.trim();
}

const started = new Date();
const loadAtStart = load();
const port = await freePort();
const url = `http://127.0.0.1:${port}/`;
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site], {
    stdio: 'ignore',
});
const profile = mkdtempSync(join(tmpdir(), 'polytools-bench-'));
let page;
let big;
try {
    await new Promise((resolve) => setTimeout(resolve, 500));
    page = await pageRuns(url, profile);
    big = await bigModelFigures(url);
} finally {
    server.kill();
    rmSync(profile, { recursive: true, force: true });
}
const tools = await toolRuns();
const loadAtEnd = load();

const size = sizes();
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const ms = (value) => `${value.toFixed(1)} ms`;
const seconds = (value) => (value >= 1 ? `${value.toFixed(3)} s` : `${(value * 1000).toFixed(1)} ms`);
const ratio = (value) => `${value.toFixed(2)}x`;
const runs = big.filter((figure) => figure.commandLine);
const previews = big.filter((figure) => figure.preview);
const lines = [
    '# Web page benchmark results',
    '',
    `Every figure below is from one run of \`node bench/web.mjs\`, started ${started.toISOString().slice(0, 16).replace('T', ' ')} UTC, on ` +
        `${cpus().length} cores (${cpus()[0].model.trim()}), ${(totalmem() / 2 ** 30).toFixed(0)} GiB, ${type()} ${release()}; ` +
        `node ${process.version}, ${chromiumVersion()} headless with SwiftShader; the site served by python3's http.server on loopback. ` +
        `Load average (1, 5, 15 min) at the start: ${loadAtStart}; at the end: ${loadAtEnd}.`,
    '',
    '## From the click on Run to the output listed',
    '',
    `Each command through the page's command-line field on the bundled examples, from the click on Run to the output ` +
        `listed (console text, status and written files) and to the previews of input and output drawn: the first run ` +
        `of the tool in the page (its module fetched and compiled), then the medians of ${RUNS} more.`,
    '',
    '| Tool | Command | First run: listed | drawn | Median: listed | drawn | Status |',
    '|---|---|---|---|---|---|---|',
    ...page.map(
        (row) => `| ${row.tool} | \`${row.commandLine}\` | ${ms(row.first.listed)} | ${ms(row.first.drawn)} | ${ms(row.listed)} | ${ms(row.drawn)} | ${row.status} |`,
    ),
    '',
    '## Download size',
    '',
    '| What | Gzipped | Target |',
    '|---|---|---|',
    `| the site without three.js (${kb(size.raw)} unpacked) | ${kb(size.withoutThree)} | under ${kb(TARGET_BYTES)}: ${size.withoutThree < TARGET_BYTES ? 'met' : 'missed'} |`,
    `| the whole site | ${kb(size.all)} | |`,
    '',
    '## The page around the runs: long tasks, heap and previews',
    '',
    `From \`${relative(repo, BIG_MODEL_TEST)}\`, run on the same served site (it passed). The model is the first 48 face sets of ` +
        "`bench/generate.py`'s `limit.wrl`, with the same sets of `limit.source.wrl` as huecarry's source; `one.wrl` is its first " +
        'face set alone. Runs go through the typed command line, each in the page\'s worker on a fresh instance. "Longest task" ' +
        "is the longest task of the page's main thread from the click to the run shown, seen by a `longtask` PerformanceObserver " +
        "(0: none over 50 ms; the test first checks that a busy main thread does show). The heap is the page's JS heap after a " +
        "garbage collection; the folder's files stay in the browser's storage, not in the page. MB are 10^6 bytes.",
    '',
    '| Command | Click to shown | Longest task | JS heap after | Read | Written | Limit: 3x read and written |',
    '|---|---|---|---|---|---|---|',
    ...runs.map(
        (row) =>
            `| \`${row.commandLine}\` | ${row.seconds.toFixed(2)} s | ${row.longest.toFixed(0)} ms | ${mb(row.heap)} | ${mb(row.read)} | ` +
            `${row.wrote ? mb(row.wrote) : '0'} | ${mb(3 * (row.read + row.wrote))} |`,
    ),
    '',
    '| Preview | From asked to shown or refused | Longest task | What the page says |',
    '|---|---|---|---|',
    ...previews.map((row) => `| \`${row.preview}\` | ${row.seconds.toFixed(2)} s | ${row.longest.toFixed(0)} ms | "${row.note}" |`),
    '',
    '## The tools through runTool, against the native build',
    '',
    `The commands of \`bench/run.sh\`'s WebAssembly rows on the inputs of \`bench/generate.py\` (\`limit.wrl\` ` +
        `${mb(statSync(join(data, 'limit.wrl')).size)}, \`limit.source.wrl\`, \`limit.off\` ${mb(statSync(join(data, 'limit.off')).size)}), ` +
        `each in a folder of hard links to its inputs. Native: \`${relative(repo, native) || native}\` under hyperfine (no shell, a sync ` +
        'before each run; it also waits for its outputs to reach the disk). runTool: `' +
        `${relative(repo, wasm) || wasm}\` as a page runs a tool (\`bench/wasm.mjs\`: a fresh instance, the files handed over, the run, ` +
        `the written files collected), in a node process of its own per round, as lean as the page's worker. ${ROUNDS} rounds that take turns, each after one run of either that is not ` +
        'timed; medians over all rounds. "Same bytes": runTool gave the native status, console bytes and written files.' +
        (before ? ` "Before": runTool of \`${before}\` in the same rounds.` : ''),
    '',
    `| Command | Runs | Native | runTool | Ratio |${before ? ' Before | Ratio |' : ''} Same bytes |`,
    `|---|---|---|---|---|${before ? '---|---|' : ''}---|`,
    ...tools.map(
        (row) =>
            `| \`${row.command}\` | ${row.runs} | ${seconds(row.native)} | ${seconds(row.wasm)} | ${ratio(row.wasm / row.native)} |` +
            `${before ? ` ${seconds(row.before)} | ${ratio(row.before / row.native)} |` : ''} ${row.same ? 'yes' : '**no**'} |`,
    ),
    '',
];
// A section written by hand (what the figures mean, where the time went)
// follows as it stands.
const titles = lines.filter((line) => line.startsWith('## '));
const kept = (existsSync(RESULTS) ? readFileSync(RESULTS, 'utf8') : '')
    .split(/^(?=## )/m)
    .slice(1)
    .filter((section) => !titles.includes(section.split('\n')[0]));
writeFileSync(RESULTS, [lines.join('\n'), ...kept].join('\n'));
process.stdout.write(`${lines.join('\n')}\n`);
