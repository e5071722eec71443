// The page in headless Chromium: it loads and starts on its button, shows each scene at the
// moment the native trace gives it, goes on to the next scene on Page Down exactly as the
// native player does, plays a chapter to its end without the worklet running dry, and
// catches up with its music after the tab was frozen and hidden; its file system holds the
// data set's own bytes.
//   node tests/web/page_test.js NATIVE_BUILD PAGE_DIR
'use strict';
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./page_server.js');
const { launch, until, sleep } = require('./devtools.js');
const { readPng } = require('./png.js');

const [nativeBuild, pageDir] = process.argv.slice(2);
if (!nativeBuild || !pageDir) {
  console.error('usage: node tests/web/page_test.js NATIVE_BUILD PAGE_DIR');
  process.exit(2);
}
const RetraceMs = 1000 / (25175000 / (800 * 449));
// A picture on the canvas is a native frame near its moment: the page takes it at a sync
// point, the native run at each retrace, and the page's moments follow the row heard, some
// milliseconds either way.
const WindowMs = 60;
// Whole, but for a scene that draws between two retraces, where part of the canvas may be
// drawn a little further or less far than in any native frame; another scene, or the right
// one in the wrong colours, is far less alike.
const MinSame = 0.95;

// The cases: which chapter, what the viewer does, what must hold at the end.
const cases = [
  { name: 'chapter two played through', chapter: 2, startBy: 'click', through: true },
  { name: 'chapter one, paused in its first scene, Page Down in its second', chapter: 1, startBy: 'key', pauseIn: 'feldex',
    pageDownIn: 'presents', stopAfter: 'logo' },
  // Headless Chromium leaves a page it froze and woke hidden: the rest of the chapter plays
  // in a hidden tab, whose timers run once a second and whose music plays on, and the run
  // must keep to the music all the same.
  { name: 'chapter two, frozen for three seconds in its second scene', chapter: 2, startBy: 'click', freezeIn: 'flicker', catchesUp: true },
];

// --- the native run each case is held against -------------------------------------------
function reference(chapter, scratch) {
  const out = path.join(scratch, `native${chapter}`);
  fs.mkdirSync(path.join(out, 'frames'), { recursive: true });
  execFileSync(path.join(nativeBuild, 'bin', 'demo-player'),
    ['--headless', '--data', path.join(nativeBuild, 'data'), '--chapter', String(chapter),
      '--trace', path.join(out, 'trace.jsonl'), '--frames', path.join(out, 'frames')], { stdio: 'inherit' });
  const trace = fs.readFileSync(path.join(out, 'trace.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  const frames = fs.readdirSync(path.join(out, 'frames')).filter((f) => /^frame_\d+\.png$/.test(f)).sort();
  return { trace, framesDir: path.join(out, 'frames'), frameCount: frames.length,
    scenes: trace.filter((l) => l.op === 'scene'), end: trace[trace.length - 1].t_us / 1000 };
}

// The share of the canvas's pixels that native frame k has the same.
function sameness(ref, shot, k) {
  if (k < 0 || k >= ref.frameCount) return 0;
  const frame = readPng(path.join(ref.framesDir, `frame_${String(k).padStart(6, '0')}.png`));
  if (frame.width !== shot.width || frame.height !== shot.height) return 0;
  const pixels = Buffer.from(shot.rgba, 'base64');
  let same = 0;
  for (let i = 0; i < frame.rgb.length; ++i) {
    const c = (pixels[4 * i] << 16) | (pixels[4 * i + 1] << 8) | pixels[4 * i + 2];
    if (c === frame.rgb[i]) ++same;
  }
  return same / frame.rgb.length;
}

function uniform(shot) {
  const p = Buffer.from(shot.rgba, 'base64');
  for (let i = 4; i < p.length; i += 4) if (p[i] !== p[0] || p[i + 1] !== p[1] || p[i + 2] !== p[2]) return false;
  return true;
}

const grab = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = ''; for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
  return { t: Module.page.pictureTime, width: c.width, height: c.height, rgba: btoa(s),
           finished: Module.exitCode !== undefined };
})()`;

async function press(chrome, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp'])
    await chrome.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode });
}

const sameLine = (a, b) => a && b && a.t_us === b.t_us && a.pos === b.pos && a.screen === b.screen && a.dac === b.dac;
const show = (l) => (l ? `t_us ${l.t_us} pos ${l.pos} screen ${l.screen} dac ${l.dac}` : 'none');

async function playCase(chrome, url, c, ref, failures, figures) {
  const fail = (why) => { failures.push(`${c.name}: ${why}`); console.log(`  FAIL ${why}`); };
  console.log(`${c.name}`);
  await chrome.send('Page.navigate', { url: `${url}?chapter=${c.chapter}&trace` });
  const navigated = Date.now();
  await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
  const ready = Date.now();
  await chrome.evaluate('Module.onPicture = () => { if (!Module.firstPicture) Module.firstPicture = performance.now(); }');
  const box = await chrome.evaluate("(() => { const r = document.getElementById('play').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  const clicked = await chrome.evaluate('performance.now()');
  if (c.startBy === 'key') await press(chrome, 'a', 'KeyA', 65);
  else
    for (const type of ['mousePressed', 'mouseReleased'])
      await chrome.send('Input.dispatchMouseEvent', { type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
  // Started with its sound, as the browser's autoplay rule lets a click or a key.
  await until(chrome, "document.getElementById('start').style.display === 'none'", 5000, 'the start');
  if (!(await chrome.evaluate('Module.page.audioOpen()'))) fail('the page started without its sound');
  await until(chrome, 'Module.firstPicture > 0', 10000, 'the first picture');
  figures.push(`${c.name}: start button after ${ready - navigated} ms, first picture ${Math.round(await chrome.evaluate('Module.firstPicture') - clicked)} ms after the click`);

  const perfStart = await chrome.send('Performance.getMetrics');
  const wallStart = Date.now();
  // The canvas, as often as the page can hand it over, until the run ends or the case is done.
  const latencies = [], shots = [];
  const startOf = (name) => ref.scenes.find((x) => x.arg === name).t_us / 1000;
  let pressed = false, frozen = false, paused = false;
  for (let n = 0; ; ++n) {
    const shot = await chrome.evaluate(grab);
    if (shot.finished) break;
    if (shots.length === 0 || shot.t > shots[shots.length - 1].t) shots.push(shot);
    if (n % 10 === 0) latencies.push(await chrome.evaluate('(Module.page.audioPlayed() - Module.page.audioHeard()) / 44.1'));
    // The scenes begin some way into their own moments after the music's first wait.
    if (c.pageDownIn && !pressed && shot.t >= startOf(c.pageDownIn) + 1500) {
      await press(chrome, 'PageDown', 'PageDown', 34);
      pressed = true;
    }
    if (c.stopAfter && pressed && shot.t >= startOf(c.stopAfter) + 1500) break;
    if (c.pauseIn && !paused && shot.t >= startOf(c.pauseIn) + 2000) {
      // Paused, the music heard stands where it stopped, behind what the worklet took.
      await press(chrome, 'p', 'KeyP', 80);
      await sleep(300);
      const heard = async () => chrome.evaluate('[Module.page.audioHeard(), Module.page.audioPlayed()]');
      const [before] = await heard();
      await sleep(1500);
      const [after, played] = await heard();
      await press(chrome, 'p', 'KeyP', 80);
      paused = true;
      console.log(`  paused: ${Math.round(before)} frames heard, 1.5 s later ${Math.round(after)}, ${Math.round(played)} played`);
      if (Math.abs(after - before) > 441) fail(`paused, the music heard moved on from ${Math.round(before)} to ${Math.round(after)} frames`);
      if (after > played) fail(`paused, ${Math.round(after)} frames heard of ${Math.round(played)} played`);
    }
    if (c.freezeIn && !frozen && shot.t >= startOf(c.freezeIn) + 1500) {
      await chrome.send('Page.setWebLifecycleState', { state: 'frozen' });
      await sleep(3000);
      await chrome.send('Page.setWebLifecycleState', { state: 'active' });
      frozen = true;
    }
    if (Date.now() - wallStart > (ref.end + 30) * 1000) { fail('the run did not end in time'); break; }
    await sleep(100);
  }
  const perfEnd = await chrome.send('Performance.getMetrics');
  const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
  const busy = (metric(perfEnd, 'TaskDuration') - metric(perfStart, 'TaskDuration')) / ((Date.now() - wallStart) / 1000);
  figures.push(`${c.name}: main thread busy ${(busy * 100).toFixed(1)}% of a core while playing and read ten times a second; ` +
    `the worklet's last block ${(latencies.reduce((a, b) => a + b, 0) / latencies.length).toFixed(1)} ms before it is heard (mean of ${latencies.length})`);

  if (c.stopAfter) await press(chrome, 'Escape', 'Escape', 27);
  await until(chrome, 'Module.exitCode !== undefined', (ref.end + 30) * 1000, 'the end of the run');
  const code = await chrome.evaluate('Module.exitCode');
  if (code !== 0) fail(`the run ended with code ${code}`);
  // A report the worklet posted before the context closed may still be on its way: it is
  // let in first, and the two seconds after it count what a worklet that went on would send
  // (one every 46 ms).
  await sleep(300);
  const stats = await chrome.evaluate('Module.page.stats()');
  // Over, the page is back at its idle cost: the sound closed, its worklet silent.
  const idleStart = await chrome.send('Performance.getMetrics'), idleWall = Date.now();
  await sleep(2000);
  const idleEnd = await chrome.send('Performance.getMetrics');
  const after = await chrome.evaluate('Module.page.stats()');
  const idle = (metric(idleEnd, 'TaskDuration') - metric(idleStart, 'TaskDuration')) / ((Date.now() - idleWall) / 1000);
  figures.push(`${c.name}: after the end, the main thread busy ${(idle * 100).toFixed(1)}% of a core, ` +
    `${after.reports - stats.reports} reports from the worklet in 2 s, the sound ${after.audioState}`);
  if (after.reports !== stats.reports) fail(`the worklet went on after the end: ${after.reports - stats.reports} reports in 2 s`);
  if (after.audioState !== 'closed') fail(`the sound is ${after.audioState} after the end`);
  figures.push(`${c.name}: ${stats.underruns} underruns in ${stats.reports} reports, ${stats.stalls} stalls; the context's base latency ${(stats.baseLatency * 1000).toFixed(1)} ms, output latency ${(stats.outputLatency * 1000).toFixed(1)} ms`);
  const trace = (await chrome.evaluate("Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' })"))
    .trim().split('\n').map((l) => JSON.parse(l));
  const pageScenes = trace.filter((l) => l.op === 'scene');
  // Each line of the page's trace is a line of the native one, met in order (a skip leaves
  // some out): the same operation on the same display. Only the moments differ, by when the
  // music was heard; each picture is held against the native one of its moment so moved.
  const aligned = [];
  // A run ended by Escape ends on a display of its own.
  const compared = c.stopAfter ? trace.filter((l) => l.op !== 'exit') : trace;
  for (let j = 0, k = 0; j < compared.length; ++j) {
    const l = compared[j];
    while (k < ref.trace.length && !(ref.trace[k].op === l.op && ref.trace[k].arg === l.arg &&
                                     ref.trace[k].screen === l.screen && ref.trace[k].dac === l.dac)) ++k;
    if (k === ref.trace.length) {
      // A page frozen while shown stalled: it goes on from where it stood, as the window
      // does after a stall, and a beat heard meanwhile is not flickered to.
      if (!c.catchesUp) fail(`the page's trace line ${j + 1} is no native line after the one before: ${JSON.stringify(l)}`);
      break;
    }
    aligned.push({ page: l, native: ref.trace[k++] });
  }
  // Each scene shown is seen on the canvas as the native run shows it at the same moment:
  // the best of its pictures is (nearly) the native frame there. A short scene that moves
  // all through (a window sliding in for half a second) may show only what no retrace did.
  const seen = new Map();
  for (const shot of shots) {
    let a = null, scene = null;
    for (const x of aligned) if (x.page.t_us / 1000 <= shot.t) { a = x; if (x.page.op === 'scene') scene = x.page.arg; }
    // A blank canvas (black between two scenes) is alike in every scene: it proves nothing.
    if (!a || !scene || uniform(shot)) continue;
    const entry = seen.get(scene) || { shots: 0, best: 0, t: 0, frame: -1 };
    seen.set(scene, entry);
    ++entry.shots;
    if (entry.best >= MinSame) continue;
    const nativeT = shot.t - (a.page.t_us - a.native.t_us) / 1000;
    for (let k = Math.floor((nativeT - WindowMs) / RetraceMs); k <= Math.ceil((nativeT + WindowMs) / RetraceMs); ++k) {
      const same = sameness(ref, shot, k);
      if (same > entry.best) Object.assign(entry, { best: same, t: shot.t, frame: k });
    }
  }
  // Hidden, the page sees each row up to a second late: its pictures are not the native ones'
  // of their moments.
  for (const [i, x] of (c.catchesUp ? [] : pageScenes.entries())) {
    const e = seen.get(x.arg) || { shots: 0, best: 0 };
    const next = pageScenes[i + 1] ? pageScenes[i + 1].t_us : trace[trace.length - 1].t_us;
    console.log(`  ${x.arg}: ${e.shots} pictures` +
      (e.shots ? `; the one at ${e.t.toFixed(1)} ms is ${(e.best * 100).toFixed(1)}% native frame ${e.frame}` : ''));
    if (e.best < MinSame && next - x.t_us > 1e6)
      fail(`no picture in ${x.arg} is the native one (${(e.best * 100).toFixed(1)}% alike at best)`);
  }
  if (c.pageDownIn) {
    // The scene after the one cut short begins as when the chapter is played through.
    const i = ref.scenes.findIndex((s) => s.arg === c.pageDownIn);
    const want = ref.scenes[i + 1], got = pageScenes.find((s) => s.arg === want.arg);
    console.log(`  Page Down in ${c.pageDownIn}: ${want.arg} begins at ${show(got)}; natively ${show(want)}`);
    if (!sameLine(got, want)) fail(`after Page Down ${want.arg} begins at ${show(got)}, natively at ${show(want)}`);
  }
  if (c.catchesUp) {
    // The run kept up with the music that played on, its waits seeing every row in turn
    // though the page woke once a second: each scene begins on the native row.
    const names = (l) => l.map((s) => s.arg).join(' ');
    if (names(pageScenes) !== names(ref.scenes)) fail(`the scenes were ${names(pageScenes)}, natively ${names(ref.scenes)}`);
    for (const x of pageScenes) {
      const want = ref.scenes.find((r) => r.arg === x.arg);
      console.log(`  ${x.arg} begins at position ${x.pos} (${x.t_us} us), natively ${want ? want.pos : 'none'} (${want ? want.t_us : ''} us)`);
      if (!want || Math.abs(x.pos - want.pos) > 1) fail(`${x.arg} begins at position ${x.pos}, natively ${want ? want.pos : 'none'}`);
    }
  }
  if (c.through) {
    if (stats.underruns !== 0) fail(`the worklet ran dry ${stats.underruns} times`);
    const names = (l) => l.map((s) => s.arg).join(' ');
    if (names(pageScenes) !== names(ref.scenes)) fail(`the scenes were ${names(pageScenes)}, natively ${names(ref.scenes)}`);
    // Played through, nothing is left out, and the music heard is the native one's within a row.
    if (aligned.length !== ref.trace.length) fail(`the page traced ${trace.length} lines, natively ${ref.trace.length}`);
    const off = aligned.filter(({ page, native }) => Math.abs(page.pos - native.pos) > 1);
    for (const { page, native } of off.slice(0, 3)) fail(`${page.op} at ${page.t_us} us heard position ${page.pos}, natively ${native.pos}`);
    if (off.length > 3) fail(`and ${off.length - 3} more lines heard another position`);
    const last = trace[trace.length - 1];
    if (last.op !== 'exit' || last.code !== 0) fail(`the trace ends with ${JSON.stringify(last)}`);
  }
}

// The page's file system holds the data set's own bytes, whatever its package carried them as:
// each file's digest in the page against the native build's file.
async function checkDataSet(chrome, url, failures) {
  console.log('the data set in the page');
  await chrome.send('Page.navigate', { url });
  await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
  const inPage = await chrome.evaluate(`(async () => {
    const digests = {};
    for (const name of Module.FS.readdir('/data')) {
      if (name === '.' || name === '..') continue;
      const hash = await crypto.subtle.digest('SHA-256', Module.FS.readFile('/data/' + name));
      digests[name] = Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, '0')).join('');
    }
    return digests;
  })()`);
  const dataDir = path.join(nativeBuild, 'data');
  const native = fs.readdirSync(dataDir).filter((f) => f !== '.stamp');
  for (const name of native) {
    const want = crypto.createHash('sha256').update(fs.readFileSync(path.join(dataDir, name))).digest('hex');
    if (!(name in inPage)) failures.push(`the data set: ${name} is not in the page`);
    else if (inPage[name] !== want) failures.push(`the data set: ${name} in the page is not the data set's`);
  }
  for (const name of Object.keys(inPage))
    if (!native.includes(name)) failures.push(`the data set: the page has ${name}, which the data set has not`);
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-page-test-'));
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.port}/`;
  const chrome = await launch();
  const failures = [], figures = [];
  try {
    await chrome.send('Page.enable');
    await chrome.send('Runtime.enable');
    await chrome.send('Performance.enable');
    chrome.on('Runtime.exceptionThrown', (p) => failures.push(`the page threw: ${JSON.stringify(p.exceptionDetails).slice(0, 300)}`));
    const total = fs.readdirSync(pageDir).reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length, 0);
    figures.push(`the page: ${fs.readdirSync(pageDir).sort().join(' ')}, ${(total / 1e6).toFixed(2)} MB gzipped`);
    await checkDataSet(chrome, url, failures);
    for (const c of cases) {
      try {
        await playCase(chrome, url, c, reference(c.chapter, scratch), failures, figures);
      } catch (e) {
        failures.push(`${c.name}: ${e.message}`);
        console.log(`  FAIL ${e.message}`);
      }
    }
  } finally {
    // The server first: a browser slow to let go of its profile must not leave it running.
    server.close();
    await chrome.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  for (const f of figures) console.log(`figure: ${f}`);
  for (const f of failures) console.log(`failed: ${f}`);
  console.log(`page: ${cases.length - new Set(failures.map((f) => f.split(':')[0])).size} passed, ${new Set(failures.map((f) => f.split(':')[0])).size} failed`);
  process.exit(failures.length === 0 ? 0 : 1);
})().catch((e) => { console.error(e); process.exit(1); });
