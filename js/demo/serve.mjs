// npm run demo: serves the package folder on 127.0.0.1 (port 8000, or PORT),
// so that the page demo/index.html loads the package's browser entry
// (lib/browser.mjs, the WebAssembly module inside it) as a web site would.
// The browser tests start it on a free port.
import {createReadStream, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, normalize, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

const packageFolder = fileURLToPath(new URL('..', import.meta.url));

// Starts the server; `extra` maps paths to bytes served besides the files,
// and `before(path)`, where given, may return a promise that the answer to
// a request of `path` waits for. Resolves to {url, close}.
export function startServer({port = 0, extra = {}, before = () => null} = {}) {
  const server = createServer(async (request, response) => {
    // A path whose escapes do not decode (a % not followed by two hex
    // digits, or bytes that are not UTF-8) is the client's mistake: 400, and
    // the server goes on.
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400, {'content-type': 'text/plain'});
      response.end('bad request: the path does not decode\n');
      return;
    }
    await before(path);
    if (path === '/') {
      response.writeHead(302, {location: '/demo/'});
      response.end();
      return;
    }
    if (extra[path]) {
      const type = TYPES[extname(path)] ?? 'application/octet-stream';
      response.writeHead(200, {'content-type': type, 'content-length': extra[path].length});
      response.end(extra[path]);
      return;
    }
    const file = normalize(join(packageFolder, path.endsWith('/') ? `${path}index.html` : path));
    let size = -1;
    try {
      if (file.startsWith(packageFolder) && !file.slice(packageFolder.length).split(sep).includes('node_modules')) {
        const stat = statSync(file);
        if (stat.isFile()) size = stat.size;
      }
    } catch {}
    if (size < 0) {
      response.writeHead(404, {'content-type': 'text/plain'});
      response.end('not found\n');
      return;
    }
    response.writeHead(200, {'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'content-length': size});
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      resolve({url: `http://127.0.0.1:${server.address().port}`, close: () =>
          new Promise((done) => {
            // A browser keeps its connections open: they end here, and
            // the server at once.
            server.close(done);
            server.closeAllConnections();
          })});
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const {url} = await startServer({port: Number(process.env.PORT ?? 8000)});
  console.log(`kuti's page: ${url}/demo/  (Ctrl-C ends it)`);
}
