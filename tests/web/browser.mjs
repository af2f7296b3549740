// Debian's chromium, headless, as the page's test and benchmark start it:
// WebGL through SwiftShader, and none of the browser's own connections,
// which this closed network refuses.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

// Chromium from CHROMIUM, or the first on PATH.
export function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const folder of (process.env.PATH ?? '').split(delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(join(folder, name), constants.X_OK);
                return join(folder, name);
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('no chromium on PATH (scripts/install-deps.sh --web installs it); or set CHROMIUM');
}

// A browser on the fresh profile folder `profile`.
export function launchBrowser(profile, options = {}) {
    const args = [
        '--use-angle=swiftshader',
        '--enable-unsafe-swiftshader',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
    ];
    // Chromium refuses to start as root with its sandbox on.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return chromium.launchPersistentContext(profile, {
        executablePath: findChromium(),
        headless: true,
        args,
        viewport: { width: 1200, height: 900 },
        ...options,
    });
}
