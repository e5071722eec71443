// The page's server (host/web/serve.py) started for the page's test and its figures.
'use strict';
const { spawn } = require('child_process');
const path = require('path');

const Script = path.join(__dirname, '..', '..', 'host', 'web', 'serve.py');

// Serves `folder` on a free port of the loopback; resolves to { port, close } once it listens.
function serve(folder) {
  const server = spawn('python3', [Script, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let said = '';
    const close = () => { if (server.exitCode === null) server.kill(); };
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`the page's server ended with ${code}: ${said}`)));
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (found) resolve({ port: Number(found[1]), close });
    });
  });
}

module.exports = { serve };
