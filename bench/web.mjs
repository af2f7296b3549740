// The web page's benchmark rows: each tool run on a bundled example in the
// page, timed from the click on Run to the written files listed, in
// headless chromium; and the site's download size, gzipped, with and without
// three.js. Writes its sections of bench/WEB-RESULTS.md and keeps the
// others there as they are.
//
//   node bench/web.mjs [SITE-FOLDER]
//
// SITE-FOLDER is an assembled site (default build/site/polytools-VERSION-web,
// from scripts/build-site.sh); it is served on loopback for the runs.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { cpus, tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launchBrowser } from '../tests/web/browser.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const version = /project\(polytools VERSION ([0-9.]+)/.exec(readFileSync(join(repo, 'CMakeLists.txt'), 'utf8'))[1];
const site = process.argv[2] ?? join(repo, `build/site/polytools-${version}-web`);
const RESULTS = join(repo, 'bench/WEB-RESULTS.md');
const RUNS = 10;
const TARGET_BYTES = 500 * 1024;

// The road on the bundled examples; apexgauge reads what meshport wrote.
const COMMANDS = [
    ['huecarry', 'huecarry cube.wrl tessary-frame.wrl'],
    ['skinwrap', 'skinwrap -f Gold -c Chrome -v Ruby tessary-frame.wrl'],
    ['facetblend', 'facetblend tessary-frame.wrl'],
    ['meshport', 'meshport -o tessary-frame.wrl'],
    ['apexgauge', 'apexgauge tessary-frame.wrl.off 0 1 2'],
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

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
}

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site], {
    stdio: 'ignore',
});
const profile = mkdtempSync(join(tmpdir(), 'polytools-bench-'));
const rows = [];
try {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const context = await launchBrowser(profile);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${port}/`);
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
} finally {
    server.kill();
    rmSync(profile, { recursive: true, force: true });
}

const size = sizes();
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const ms = (value) => `${value.toFixed(1)} ms`;
const lines = [
    '# Web page benchmark results',
    '',
    `Measured by \`node bench/web.mjs\` on ${new Date().toISOString().slice(0, 10)}: ${cpus().length} cores, ` +
        `headless chromium with SwiftShader, the site served by python3's http.server on loopback.`,
    '',
    '## From the click on Run to the output listed',
    '',
    `Each command through the page's command-line field on the bundled examples, from the click on Run to the output ` +
        `listed (console text, status and written files) and to the previews of input and output drawn: the first run ` +
        `of the tool in the page (its module fetched and compiled), then the medians of ${RUNS} more.`,
    '',
    '| Tool | Command | First run: listed | drawn | Median: listed | drawn | Status |',
    '|---|---|---|---|---|---|---|',
    ...rows.map(
        (row) =>
            `| ${row.tool} | \`${row.commandLine}\` | ${ms(row.first.listed)} | ${ms(row.first.drawn)} | ` + `${ms(row.listed)} | ${ms(row.drawn)} | ${row.status} |`,
    ),
    '',
    '## Download size',
    '',
    '| What | Gzipped | Target |',
    '|---|---|---|',
    `| the site without three.js (${kb(size.raw)} unpacked) | ${kb(size.withoutThree)} | under ${kb(TARGET_BYTES)}: ${size.withoutThree < TARGET_BYTES ? 'met' : 'missed'} |`,
    `| the whole site | ${kb(size.all)} | |`,
    '',
];
// The sections that others write (the tools' speed under node, the page's
// own figures) follow as they stand.
const titles = lines.filter((line) => line.startsWith('## '));
const kept = (existsSync(RESULTS) ? readFileSync(RESULTS, 'utf8') : '')
    .split(/^(?=## )/m)
    .slice(1)
    .filter((section) => !titles.includes(section.split('\n')[0]));
writeFileSync(RESULTS, [lines.join('\n'), ...kept].join('\n'));
process.stdout.write(lines.join('\n'));
