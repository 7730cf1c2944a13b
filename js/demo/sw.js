// The page's service worker: serves download/<id> with the stream of lines
// that the page handed over, so that the browser saves them as they come.
const waiting = new Map();

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('message', (event) => {
  const {id, name, stream} = event.data;
  waiting.set(id, {name, stream});
  event.ports[0].postMessage('ready');
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const id = url.pathname.split('/download/')[1];
  const entry = id && waiting.get(id);
  if (!entry) return;
  waiting.delete(id);
  event.respondWith(
    new Response(entry.stream, {
      headers: {
        'content-type': 'text/plain; charset=utf-8',
        'content-disposition': `attachment; filename="${entry.name}"`,
      },
    }),
  );
});
