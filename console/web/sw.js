// The page's service worker: keeps the page's files so that, after one visit, the game starts
// without the network. Each file comes from the network while it answers, so a new version of
// the game is what the next visit gets, and the copy kept is renewed; when the network does not
// answer, the kept copy is used. Anything else (a recording named by ?replay=) is left to the
// network.
const CACHE = 'kerbo2-page';
const FILES = ['./', 'index.js', 'index.wasm', 'manifest.webmanifest', 'icon-32.png',
               'icon-192.png', 'icon-512.png'];
const SCOPE = new URL('./', self.location).href;
const KEPT = new Set(FILES.map((name) => new URL(name, SCOPE).href));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() =>
    self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The page itself is kept under one name, whatever its address asks (?trace, ?replay=).
function keptName(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (request.mode === 'navigate') {
    return url.href === SCOPE || url.href === SCOPE + 'index.html' ? SCOPE : null;
  }
  return KEPT.has(url.href) ? url.href : null;
}

self.addEventListener('fetch', (event) => {
  const name = keptName(event.request);
  if (!name) return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(name, copy)));
    }
    return response;
  }, () => caches.match(name).then((kept) => kept || Response.error())));
});
