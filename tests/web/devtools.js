// Headless Chromium driven through the DevTools protocol, for the page's test and its figures.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

function getJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      let body = '';
      response.on('data', (c) => { body += c; });
      response.on('end', () => { try { resolve(JSON.parse(body)); } catch (e) { reject(e); } });
    }).on('error', reject);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts Chromium on a profile of its own; resolves to { send, on, evaluate, close, pid } (pid: the
// browser's process, whose descendants are the rest of it).
async function launch(extraFlags = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-chromium-'));
  const flags = ['--headless=new', '--no-first-run', '--no-default-browser-check', '--disable-gpu',
    '--no-sandbox', '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, '--window-size=1024,768', '--mute-audio', ...extraFlags, 'about:blank'];
  // A process group of its own: at the close, its helper processes go with it.
  const browser = spawn('chromium', flags, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  browser.stderr.on('data', (c) => { stderr += c; });
  const portFile = path.join(profile, 'DevToolsActivePort');
  let port = 0;
  for (let i = 0; i < 300 && !port; ++i) {
    if (browser.exitCode !== null) throw new Error(`chromium ended: ${stderr.slice(-500)}`);
    if (fs.existsSync(portFile)) port = Number(fs.readFileSync(portFile, 'utf8').split('\n')[0]) || 0;
    if (!port) await sleep(100);
  }
  if (!port) { browser.kill(); throw new Error('chromium gave no DevTools port'); }
  const targets = await getJson(`http://127.0.0.1:${port}/json/list`);
  const target = targets.find((t) => t.type === 'page');
  const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 1 << 28 });
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  let id = 0;
  const pending = new Map();
  const listeners = new Map();
  socket.on('message', (data) => {
    const m = JSON.parse(data);
    if (m.id && pending.has(m.id)) {
      const { resolve, reject } = pending.get(m.id);
      pending.delete(m.id);
      if (m.error) reject(new Error(`${m.error.message}`)); else resolve(m.result);
    } else if (m.method && listeners.has(m.method)) {
      for (const f of listeners.get(m.method)) f(m.params);
    }
  });
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const n = ++id;
    pending.set(n, { resolve, reject });
    socket.send(JSON.stringify({ id: n, method, params }));
  });
  const on = (method, f) => { if (!listeners.has(method)) listeners.set(method, []); listeners.get(method).push(f); };
  // The value of an expression in the page (awaited when it is a promise).
  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails).slice(0, 400)}`);
    return r.result.value;
  };
  const close = async () => {
    socket.close();
    browser.kill();
    await new Promise((r) => (browser.exitCode !== null ? r() : browser.once('exit', r)));
    // Its helper processes may go on writing into the profile after the browser has ended (on
    // a loaded machine, for seconds): the whole group is ended and waited for first.
    const group = () => { try { process.kill(-browser.pid, 0); return true; } catch (e) { return false; } };
    try { process.kill(-browser.pid, 'SIGKILL'); } catch (e) { /* gone already */ }
    for (let i = 0; i < 100 && group(); ++i) await sleep(100);
    for (let tries = 0; ; ++tries) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
        break;
      } catch (e) {
        // A profile left in the system's temporary folder is no failure of the page's.
        if (tries >= 50) { console.error(`(the browser's profile ${profile} is left: ${e.code})`); break; }
        await sleep(200);
      }
    }
  };
  return { send, on, evaluate, close, pid: browser.pid };
}

// Polls the expression until it is true, or fails after `ms`.
async function until(chrome, expression, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    if (await chrome.evaluate(expression)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what || expression}`);
    await sleep(50);
  }
}

module.exports = { launch, until, sleep };
