// Lints the page, its workers, the WebAssembly glue's additions and the
// JavaScript tests and benchmarks: @eslint/js's recommended rules, with the
// globals of the place each file runs in.
import js from '@eslint/js';
import globals from 'globals';

export default [
    { ignores: ['build/', 'node_modules/'] },
    js.configs.recommended,
    {
        // The page's own modules; a worker has no document or window.
        files: ['web/**/*.js'],
        ignores: ['web/*-worker.js', 'web/sw.js'],
        languageOptions: { globals: globals.browser },
    },
    {
        // The workers: a preview's and a run's, and the service worker that
        // keeps the site for use offline.
        files: ['web/*-worker.js'],
        languageOptions: { globals: globals.worker },
    },
    {
        files: ['web/sw.js'],
        languageOptions: { globals: globals.serviceworker },
    },
    {
        // runTool runs under node too.
        files: ['web/polytools.js'],
        languageOptions: { globals: { ...globals.browser, ...globals.node } },
    },
    {
        files: ['tests/**/*.mjs', 'bench/**/*.mjs', 'eslint.config.js'],
        languageOptions: { globals: globals.node },
    },
    {
        // Playwright runs the functions these hand to page.evaluate
        // and waitForFunction in the page.
        files: ['tests/web/*.mjs', 'bench/web.mjs'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
    {
        // Pasted into Emscripten's ES module glue, whose names they use.
        files: ['common/*.js'],
        languageOptions: {
            globals: {
                ...globals.browser,
                ...globals.node,
                FS: 'readonly',
                MEMFS: 'readonly',
                SYSCALLS: 'readonly',
                HEAPU8: 'readonly',
                lengthBytesUTF8: 'readonly',
                Module: 'readonly',
            },
        },
    },
];
