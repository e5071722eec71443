// Serves a built page's folder over HTTP on the loopback interface, as any static web server would.
// usage: node host/web/serve.js FOLDER [PORT]   (PORT 0 or none: any free one)
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

// A server of the files directly in `folder`, nothing above or below it; resolves to it listening.
function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (e) {
      name = null;
    }
    if (name === '/') name = '/index.html';
    // Only a plain file name of the folder: no way up or into another folder.
    const file = name && /^\/[A-Za-z0-9_.-]+$/.test(name) && !name.startsWith('/.') ? path.join(root, name) : null;
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405).end();
      return;
    }
    fs.stat(file || '', (error, stat) => {
      if (!file || error || !stat.isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': Types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': stat.size, 'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') response.end();
      else fs.createReadStream(file).pipe(response);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [folder, port] = process.argv.slice(2);
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error('usage: node host/web/serve.js FOLDER [PORT]  (a folder with an index.html)');
    process.exit(2);
  }
  serve(folder, Number(port || 0)).then((server) => {
    console.log(`the demo's page: http://127.0.0.1:${server.address().port}/  (Ctrl-C ends)`);
  }, (error) => {
    console.error(`cannot serve ${folder}: ${error.message}`);
    process.exit(1);
  });
}
