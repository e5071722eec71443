// The page's CPU while it plays chapter one against js-dos's player running bench/retrace.asm,
// drawn on a 2D canvas as the page draws (the figure) and through WebGL (js-dos's default),
// each in a headless Chromium of its own, side by side over the same seconds: the CPU of every
// process of each browser (its main process, renderer, workers, audio, GPU stand-in), as a
// share of one core, min/median/max over the runs and the ratio of the medians.
//   NODE_PATH=/usr/share/nodejs node bench/web_against_jsdos.js PAGE_DIR JSDOS_DIR [SECONDS] [RUNS]
// JSDOS_DIR is what bench/jsdos.sh lays out: js-dos's files from its checked package, its page
// (bench/jsdos/index.html) and the bundle of retrace.com.
'use strict';
const fs = require('fs');
const { execFileSync } = require('child_process');
const { serve } = require('../tests/web/page_server.js');
const { launch, until, sleep } = require('../tests/web/devtools.js');

// The browsers reach the loopback only: every other name resolves to nothing and every other
// address goes to a proxy no one listens on, so a page that fetches from the network fails to.
const LoopbackOnly = ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--proxy-server=127.0.0.1:9',
  // Both pages' sound runs as a user's would, though no one clicks js-dos's page.
  '--autoplay-policy=no-user-gesture-required'];
// Loading, compiling the wasm and the first pictures are not what is measured.
const SettleMs = 2000;
const TicksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The CPU ticks so far of the process `root` and all its descendants, each keyed by its id and
// start time (an id used again is another process). A descendant's own children that ended and
// were waited for are in its cutime and cstime.
function treeTicks(root) {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    // The command's name may hold spaces and brackets: the fields start after its last ')'.
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    all.set(Number(name), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]), start: f[19] });
  }
  const tree = new Map();
  const wanted = new Set([root]);
  // Parents come before their children in no particular order: sweep until nothing is added.
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, p] of all) {
      if (!wanted.has(pid) && wanted.has(p.ppid)) { wanted.add(pid); grew = true; }
    }
  }
  for (const pid of wanted) {
    if (all.has(pid)) tree.set(`${pid}/${all.get(pid).start}`, { ticks: all.get(pid).ticks, kind: kindOf(pid) });
  }
  return tree;
}

// What a process of Chromium's is for, from its command line: the browser, a renderer, the GPU
// process (a software one here), a utility by its service where it still says it. A process
// forked from the zygote writes its title over its arguments, which keeps only some of them.
function kindOf(pid) {
  let line;
  try { line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' '); } catch { return 'gone'; }
  const service = /--utility-sub-type=(?:[\w]+\.)*?(\w+)\.mojom/.exec(line);
  if (service) return service[1];
  const type = /--type=([\w-]+)/.exec(line);
  if (type) return type[1];
  if (line.includes('--renderer-client-id')) return 'renderer';
  if (line.includes('--gpu-preferences')) return 'gpu-process';
  return line.includes('--shared-files') ? 'utility' : 'browser';
}

// The ticks the tree used between two of treeTicks's counts: a process that started between
// them counts whole.
function ticksBetween(before, after) {
  let sum = 0;
  const kinds = {};
  for (const [key, { ticks, kind }] of after) {
    const used = ticks - (before.has(key) ? before.get(key).ticks : 0);
    sum += used;
    kinds[kind] = (kinds[kind] || 0) + used;
  }
  return { ticks: sum, processes: after.size, kinds };
}

const ClickPlay = async (chrome) => {
  const box = await chrome.evaluate("(() => { const r = document.getElementById('play').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  for (const type of ['mousePressed', 'mouseReleased'])
    await chrome.send('Input.dispatchMouseEvent', { type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
};

// Where on the screen js-dos's canvas shows retrace.com's band (its middle line) and where it
// shows the black above it, in CSS pixels, or null while there is no canvas to see.
const BandPoints = `(() => {
  const shown = [...document.querySelectorAll('canvas')].map((c) => c.getBoundingClientRect())
    .filter((r) => r.width > 0 && r.height > 0).sort((a, b) => b.width * b.height - a.width * a.height);
  if (!shown.length) return null;
  const r = shown[0];
  return { x: Math.floor(r.x + r.width / 2), band: Math.floor(r.y + r.height / 2), black: Math.floor(r.y + r.height / 5) };
})()`;

// One pixel of the screen as the browser composes it, whichever way the page drew it (2D
// canvas or WebGL): the PNG's bytes, which are the same for the same colour.
async function pixel(chrome, x, y) {
  const shot = await chrome.send('Page.captureScreenshot', { format: 'png', clip: { x, y, width: 1, height: 1, scale: 1 } });
  return shot.data;
}

// Waits until the band has shown two colours, neither that of the black above it: the
// program runs and its frames reach the screen.
async function bandMoves(chrome, ms) {
  const seen = new Set();
  const end = Date.now() + ms;
  let drawn = false;
  while (Date.now() < end) {
    const at = await chrome.evaluate(BandPoints);
    if (at) {
      drawn = true;
      const [band, black] = [await pixel(chrome, at.x, at.band), await pixel(chrome, at.x, at.black)];
      if (band !== black) seen.add(band);
      if (seen.size >= 2) return;
    }
    await sleep(50);
  }
  const events = await chrome.evaluate('JSON.stringify(window.bench ? window.bench.events : [])');
  throw new Error(`js-dos did not start: ${!drawn ? 'no canvas' : seen.size ? "its band did not change colour" : 'its canvas showed no band'} ` +
    `in ${ms / 1000} s (its events: ${events})`);
}

// What a page asked for beyond the loopback, which the browser refused.
const outside = new Set();
const refused = () => (outside.size ? `refused, not on the loopback: ${[...outside].join(', ')}` : 'no page asked for anything beyond the loopback');

// Opens a browser on `url`, noting every request for anything but the loopback.
async function open(url, name) {
  const chrome = await launch(LoopbackOnly);
  await chrome.send('Page.enable');
  await chrome.send('Network.enable');
  chrome.on('Network.requestWillBeSent', (p) => {
    if (!/^(http:\/\/127\.0\.0\.1[:/]|blob:|data:|about:)/.test(p.request.url)) outside.add(`${name}: ${p.request.url}`);
  });
  await chrome.send('Page.navigate', { url });
  return chrome;
}

async function ours(port) {
  const chrome = await open(`http://127.0.0.1:${port}/?chapter=1`, 'our page');
  await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 60000, "our page's start button");
  await chrome.evaluate('Module.pictures = 0; Module.onPicture = () => { ++Module.pictures; }');
  await ClickPlay(chrome);
  await until(chrome, 'Module.pictures > 0', 20000, "our page's first picture");
  return chrome;
}

// js-dos drawing as `render` says (canvas or webgl).
async function jsdos(port, render) {
  const chrome = await open(`http://127.0.0.1:${port}/?render=${render}`, `js-dos (${render})`);
  await bandMoves(chrome, 60000);
  return chrome;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const spread = (xs) => `${Math.min(...xs).toFixed(2)} / ${median(xs).toFixed(2)} / ${Math.max(...xs).toFixed(2)}`;

// js-dos drawn on a 2D canvas as our page draws is the figure; drawn through WebGL, its own
// default, it is shown beside it (with no GPU, Chromium's WebGL is drawn in software).
const Players = [{ render: 'canvas', name: 'js-dos, 2D canvas as ours' }, { render: 'webgl', name: 'js-dos, WebGL (its default)' }];
const Width = 44;

(async () => {
  const [pageDir, jsdosDir] = process.argv.slice(2, 4);
  const seconds = Number(process.argv[4] || 20);
  const runs = Number(process.argv[5] || 5);
  if (!pageDir || !jsdosDir || !(seconds > 0) || !(runs > 0)) throw new Error('usage: web_against_jsdos.js PAGE_DIR JSDOS_DIR [SECONDS] [RUNS]');
  const servers = await Promise.all([serve(pageDir), serve(jsdosDir)]);
  const shares = [[], ...Players.map(() => [])];
  try {
    for (let run = 1; run <= runs; ++run) {
      const browsers = [];
      try {
        // All start together, and each is measured over the same seconds as the others.
        const started = await Promise.allSettled([ours(servers[0].port), ...Players.map((p) => jsdos(servers[1].port, p.render))]);
        for (const s of started) if (s.status === 'fulfilled') browsers.push(s.value);
        for (const s of started) if (s.status === 'rejected') throw s.reason;
        const [page, ...players] = browsers;
        await sleep(SettleMs);
        const played = await page.evaluate('Module.page.audioPlayed()');
        const before = browsers.map((b) => treeTicks(b.pid));
        const t0 = process.hrtime.bigint();
        await sleep(seconds * 1000);
        const after = browsers.map((b) => treeTicks(b.pid));
        const wall = Number(process.hrtime.bigint() - t0) / 1e9;
        // All still played at the end: our page's music went on (its pictures change only
        // where the chapter's do), js-dos's band still changes colour.
        if (!((await page.evaluate('Module.page.audioPlayed()')) > played)) throw new Error("our page's music stood still while it was measured");
        for (const p of players) await bandMoves(p, 5000);
        const used = browsers.map((b, i) => ticksBetween(before[i], after[i]));
        const share = (ticks) => ticks / TicksPerSecond / wall * 100;
        const parts = (k) => Object.entries(k.kinds).filter(([, t]) => t > 0).sort((p, q) => q[1] - p[1])
          .map(([n, t]) => `${n} ${share(t).toFixed(1)}`).join(', ');
        used.forEach((u, i) => shares[i].push(share(u.ticks)));
        console.log(`run ${run}, over ${wall.toFixed(1)} s, % of one core: our page ${share(used[0].ticks).toFixed(2)} (${parts(used[0])})` +
          Players.map((p, i) => `; ${p.name} ${share(used[i + 1].ticks).toFixed(2)} (${parts(used[i + 1])}), ` +
            `${(used[i + 1].ticks / used[0].ticks).toFixed(1)} times ours`).join(''));
      } finally {
        await Promise.all(browsers.map((c) => c.close()));
      }
    }
  } finally {
    for (const s of servers) s.close();
  }
  console.log(`all of each Chromium's processes, % of one core, min / median / max of ${runs} runs of ${seconds} s, side by side:`);
  console.log(`  ${'our page, chapter one:'.padEnd(Width)} ${spread(shares[0])}`);
  Players.forEach((p, i) => {
    const ratio = median(shares[i + 1]) / median(shares[0]);
    console.log(`  ${`${p.name}, retrace.com:`.padEnd(Width)} ${spread(shares[i + 1])}; the ratio of the medians ${ratio.toFixed(1)} ` +
      `(each run: ${spread(shares[i + 1].map((y, r) => y / shares[0][r]))})` +
      (i === 0 ? `; the target, at least 10: ${ratio >= 10 ? 'met' : 'not met'}` : ''));
  });
  console.log(refused());
})().catch((e) => {
  console.error(`web_against_jsdos.js: ${e.message}`);
  if (outside.size) console.error(refused());
  process.exit(1);
});
