// Keeps the page's own files, so that the page and its tools still work when
// the network is gone. The network comes first, so a new build is seen at
// once; the kept copy answers only when the network does not.
const CACHE = 'polytools';

self.addEventListener('install', (event) => {
    event.waitUntil(
        (async () => {
            const names = await (await fetch('site-files.json', { cache: 'no-store' })).json();
            const cache = await caches.open(CACHE);
            await cache.addAll(['./', ...names]);
            await self.skipWaiting();
        })(),
    );
});

self.addEventListener('activate', (event) => {
    event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
        (async () => {
            const cache = await caches.open(CACHE);
            try {
                const response = await fetch(request);
                if (response.ok) await cache.put(request, response.clone());
                return response;
            } catch (error) {
                const kept = await cache.match(request, { ignoreSearch: true });
                if (kept) return kept;
                throw error;
            }
        })(),
    );
});
