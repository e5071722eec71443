// Seeking in the page, in headless Chromium: a ?t= link shows its moment on the start button
// and starts there; paused, a click on the timeline, Right and a step land on the native
// run's frame of their retrace, picture for picture, and the address follows the moment; Tab
// shows and hides the overlay; a scene link starts its scene with one click, with sound; on a
// phone a tap shows the timeline and a drag on it seeks. Prints the seeks' figures.
//   node tests/web/page_seek_test.js NATIVE_BUILD PAGE_DIR
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve } = require('./page_server.js');
const { launch, until, sleep } = require('./devtools.js');
const { readPng } = require('./png.js');

const [nativeBuild, pageDir] = process.argv.slice(2);
if (!nativeBuild || !pageDir) {
  console.error('usage: node tests/web/page_seek_test.js NATIVE_BUILD PAGE_DIR');
  process.exit(2);
}
const RetraceMs = 1000 / (25175000 / (800 * 449));
const RetracePs = Math.floor(RetraceMs * 1e9);

const grab = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = ''; for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));
  return { t: Module.page.pictureTime, width: c.width, height: c.height, rgba: btoa(s) };
})()`;

async function press(chrome, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp'])
    await chrome.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode });
}

async function click(chrome, x, y) {
  for (const type of ['mousePressed', 'mouseReleased'])
    await chrome.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
}

async function centre(chrome, selector) {
  return chrome.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2, r.x, r.width]; })()`);
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-page-seek-'));
  const frames = path.join(scratch, 'frames');
  execFileSync(path.join(nativeBuild, 'bin', 'demo-player'),
    ['--headless', '--data', path.join(nativeBuild, 'data'), '--frames', frames], { stdio: 'inherit' });
  const frameCount = fs.readdirSync(frames).length;
  // Whether the canvas is native frame k, pixel for pixel.
  const isFrame = (shot, k) => {
    if (k < 0 || k >= frameCount) return false;
    const frame = readPng(path.join(frames, `frame_${String(k).padStart(6, '0')}.png`));
    if (frame.width !== shot.width || frame.height !== shot.height) return false;
    const pixels = Buffer.from(shot.rgba, 'base64');
    for (let i = 0; i < frame.rgb.length; ++i)
      if (((pixels[4 * i] << 16) | (pixels[4 * i + 1] << 8) | pixels[4 * i + 2]) !== frame.rgb[i]) return false;
    return true;
  };
  const frameOf = (shot, from, to) => {
    const found = [];
    for (let k = from; k <= to; ++k) if (isFrame(shot, k)) found.push(k);
    return found;
  };

  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.port}/`;
  const chrome = await launch();
  const failures = [], figures = [];
  const fail = (why) => { failures.push(why); console.log(`  FAIL ${why}`); };
  try {
    await chrome.send('Page.enable');
    await chrome.send('Runtime.enable');
    chrome.on('Runtime.exceptionThrown', (p) => failures.push(`the page threw: ${JSON.stringify(p.exceptionDetails).slice(0, 300)}`));

    // A shared moment: the start button says it, and the run starts there.
    console.log('a ?t= link');
    await chrome.send('Page.navigate', { url: `${url}?t=1:40.5` });
    await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
    const label = await chrome.evaluate("document.getElementById('play').textContent");
    if (label !== 'Play the demo from 1:40.5') fail(`the start button says "${label}"`);
    const play = await centre(chrome, '#play');
    await click(chrome, play[0], play[1]);
    await until(chrome, 'Module.page.pictureTime >= 100500', 10000, 'the picture of 1:40.5');
    if (!(await chrome.evaluate('Module.page.audioOpen()'))) fail('the page started without its sound');
    // Paused, a step lands on a retrace: its picture is the native frame of that retrace.
    await press(chrome, 'p', 'KeyP', 80);
    await sleep(300);
    await press(chrome, '.', 'Period', 190);
    await sleep(600);
    let shot = await chrome.evaluate(grab);
    let k = Math.round(shot.t / RetraceMs);
    const stepped = frameOf(shot, k - 2, k + 1);
    console.log(`  paused and stepped at ${shot.t} ms: native frames [${stepped}]`);
    if (stepped.length === 0) fail(`the step's picture at ${shot.t} ms is no native frame near it`);
    const address = await chrome.evaluate('location.search');
    if (!/^\?t=1:4[01]\.\d$/.test(address)) fail(`paused and stepped, the address is ${address}`);

    // Tab: the overlay, off until then, says where the picture shown stands, and Tab hides it.
    const overlay = "(() => { const o = document.getElementById('overlay'); return o.hidden ? null : o.textContent; })()";
    if ((await chrome.evaluate(overlay)) !== null) fail('the overlay shows before Tab');
    await press(chrome, 'Tab', 'Tab', 9);
    await sleep(300);
    const lines = ((await chrome.evaluate(overlay)) || '').split('\n');
    const hundredths = Math.floor(shot.t / 10);
    const demoClock = `${Math.floor(hundredths / 6000)}:${String(Math.floor(hundredths / 100) % 60).padStart(2, '0')}.${String(hundredths % 100).padStart(2, '0')}`;
    const sceneNow = await chrome.evaluate(`scenes.filter((s) => s[3] * 1000 <= ${shot.t}).pop()`);
    console.log(`  Tab's overlay: ${JSON.stringify(lines)}`);
    if (!lines[0] || !lines[0].startsWith(sceneNow[2]) || !lines[0].endsWith(' ' + sceneNow[1]))
      fail(`the overlay's first line "${lines[0]}" does not name ${sceneNow[2]} and ${sceneNow[1]}`);
    if (!lines[1] || !/^chapter \d+:\d\d\.\d\d  demo /.test(lines[1]) || !lines[1].endsWith('demo ' + demoClock))
      fail(`the overlay's clock "${lines[1]}" is not the picture's ${demoClock}`);
    if (!/^music order \d+ row \d+$/.test(lines[2] || '') || lines[2] === 'music order 0 row 0')
      fail(`the overlay's music "${lines[2]}" is no position heard`);
    if (!lines[3]) fail('the overlay names no sound card');
    await press(chrome, 'Tab', 'Tab', 9);
    await sleep(300);
    if ((await chrome.evaluate(overlay)) !== null) fail('a second Tab leaves the overlay shown');

    // The timeline: shown by a pointer move, a click a third of the way along seeks there.
    await chrome.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: 200, y: 200 });
    await sleep(500);
    const bar = await centre(chrome, '#track');
    const length = await chrome.evaluate('lengthMs');
    const x = bar[2] + bar[3] / 3;
    const asked = await chrome.evaluate('performance.now()');
    await click(chrome, x, bar[1]);
    // Its picture is the state at the first sync point at or after the moment, which one long
    // charge may put some way after it.
    await until(chrome, `Module.page.pictureTime >= ${(length / 3) - 20} && Module.page.pictureTime < ${(length / 3) + 500}`, 5000,
      'the picture of the timeline\'s moment');
    figures.push(`a click on the timeline to ${(length / 3000).toFixed(1)} s: its picture ${Math.round(await chrome.evaluate('performance.now()') - asked)} ms after the click (paused)`);
    await sleep(300);
    shot = await chrome.evaluate(grab);
    const target = Math.ceil(((x - bar[2]) / bar[3]) * length / RetraceMs - 1e-9);
    const clicked = frameOf(shot, target - 1, target + 1);
    console.log(`  the timeline at ${((x - bar[2]) / bar[3] * length).toFixed(1)} ms: picture at ${shot.t} ms is native frames [${clicked}]`);
    if (clicked.length === 0) fail(`after the timeline's click the picture at ${shot.t} ms is no native frame of retrace ${target}`);
    if (!/^\?t=\d:\d\d\.\d$/.test(await chrome.evaluate('location.search'))) fail('the address does not follow the timeline');

    // Right: 5 s on from the moment shown, on a retrace.
    const from = shot.t;
    const to = Math.ceil((from + 5000) / RetraceMs);
    const right = await chrome.evaluate('performance.now()');
    await press(chrome, 'ArrowRight', 'ArrowRight', 39);
    await until(chrome, `Module.page.pictureTime >= ${from + 4990}`, 5000, 'the picture 5 s on');
    figures.push(`Right (5 s on): its picture ${Math.round(await chrome.evaluate('performance.now()') - right)} ms after the key (paused)`);
    await sleep(300);
    shot = await chrome.evaluate(grab);
    const on = frameOf(shot, to - 1, to + 1);
    console.log(`  Right: picture at ${shot.t} ms is native frames [${on}]`);
    if (on.length === 0) fail(`Right's picture at ${shot.t} ms is no native frame of retrace ${to}, 5 s after ${from} ms`);

    // A scene link: one click starts it, with sound.
    console.log('a scene link');
    await chrome.send('Page.navigate', { url });
    await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
    const link = await centre(chrome, '#scenes a[href="?start=18"]');
    await click(chrome, link[0], link[1]);
    await until(chrome, "document.getElementById('start').style.display === 'none'", 5000, 'the start on one click');
    if (!(await chrome.evaluate('Module.page.audioOpen()'))) fail('the scene link started without sound');
    await until(chrome, 'Module.page.pictureTime > 0', 5000, 'the first picture');
    await press(chrome, 'p', 'KeyP', 80);
    await press(chrome, '.', 'Period', 190);
    await sleep(800);
    shot = await chrome.evaluate(grab);
    k = Math.round(shot.t / RetraceMs);
    const greetings = frameOf(shot, k - 2, k + 1);
    console.log(`  greetings: picture at ${shot.t} ms is native frames [${greetings}]`);
    if (shot.t < 107900 || greetings.length === 0) fail(`the scene link's picture at ${shot.t} ms is no native frame of the greetings`);

    // A phone: a tap on the picture shows the timeline, a finger's drag along it seeks, and the
    // picture lands on the native frame of the moment where the finger was lifted.
    console.log('touch on a phone');
    await chrome.send('Emulation.setDeviceMetricsOverride', { width: 412, height: 860, deviceScaleFactor: 2, mobile: true });
    await chrome.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await chrome.send('Page.navigate', { url: `${url}?t=0:20` });
    await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
    const tap = async (x, y) => {
      await chrome.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await chrome.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    const button = await centre(chrome, '#play');
    await tap(button[0], button[1]);
    await until(chrome, 'Module.page.pictureTime >= 20000', 10000, 'the picture of 0:20 after a tap on the button');
    await press(chrome, 'p', 'KeyP', 80);
    await sleep(2500);
    if (await chrome.evaluate("document.getElementById('timeline').classList.contains('shown')"))
      fail('the timeline still shows two idle seconds after the start');
    const picture = await centre(chrome, '#screen');
    await tap(picture[0], picture[1]);
    await sleep(100);
    if (!(await chrome.evaluate("document.getElementById('timeline').classList.contains('shown')")))
      fail('a tap on the picture does not show the timeline');
    const track = await centre(chrome, '#track');
    const demoLength = await chrome.evaluate('lengthMs');
    const fromX = track[2] + track[3] * 0.2, toX = track[2] + track[3] * 0.55;
    await chrome.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: fromX, y: track[1] }] });
    for (let i = 1; i <= 8; ++i) {
      await chrome.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: fromX + (toX - fromX) * i / 8, y: track[1] }] });
      await sleep(40);
    }
    await chrome.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const lifted = await chrome.evaluate('performance.now()');
    const dragMs = ((toX - track[2]) / track[3]) * demoLength;
    await until(chrome, `Module.page.pictureTime >= ${dragMs - 20} && Module.page.pictureTime < ${dragMs + 500}`, 5000,
      'the picture where the drag ended');
    figures.push(`a drag on a phone's timeline to ${(dragMs / 1000).toFixed(1)} s: its picture ${Math.round(await chrome.evaluate('performance.now()') - lifted)} ms after the finger is lifted (paused)`);
    await sleep(300);
    shot = await chrome.evaluate(grab);
    const dragTarget = Math.ceil(dragMs / RetraceMs - 1e-9);
    const dragged = frameOf(shot, dragTarget - 1, dragTarget + 1);
    console.log(`  dragged to ${dragMs.toFixed(1)} ms: picture at ${shot.t} ms is native frames [${dragged}]`);
    if (dragged.length === 0) fail(`after the drag the picture at ${shot.t} ms is no native frame of retrace ${dragTarget}`);
  } catch (e) {
    fail(e.message);
  } finally {
    // The server first: a browser slow to let go of its profile must not leave it running.
    server.close();
    await chrome.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  for (const f of figures) console.log(`figure: ${f}`);
  for (const f of failures) console.log(`failed: ${f}`);
  console.log(`page seek: ${failures.length === 0 ? 'passed' : 'failed'}`);
  process.exit(failures.length === 0 ? 0 : 1);
})().catch((e) => { console.error(e); process.exit(1); });
