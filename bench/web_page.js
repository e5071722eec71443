// The page's figures in headless Chromium: load to first picture, the main thread's share of
// a core while chapter one plays, and the music's delay as the worklet reports it.
//   NODE_PATH=/usr/share/nodejs node bench/web_page.js build-web [SECONDS]
'use strict';
const { serve } = require('../tests/web/page_server.js');
const { launch, until, sleep } = require('../tests/web/devtools.js');

(async () => {
  const [pageDir, seconds] = [process.argv[2] || 'build-web', Number(process.argv[3] || 20)];
  const server = await serve(pageDir);
  const chrome = await launch();
  try {
    await chrome.send('Page.enable');
    await chrome.send('Performance.enable');
    const asked = Date.now();
    await chrome.send('Page.navigate', { url: `http://127.0.0.1:${server.port}/?chapter=1` });
    await until(chrome, "document.getElementById('play') && !document.getElementById('play').disabled", 30000, 'the start button');
    const ready = Date.now() - asked;
    await chrome.evaluate('Module.onPicture = () => { if (!Module.firstPicture) Module.firstPicture = performance.now(); }');
    const box = await chrome.evaluate("(() => { const r = document.getElementById('play').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    const clicked = await chrome.evaluate('performance.now()');
    for (const type of ['mousePressed', 'mouseReleased'])
      await chrome.send('Input.dispatchMouseEvent', { type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
    await until(chrome, 'Module.firstPicture > 0', 10000, 'the first picture');
    const first = (await chrome.evaluate('Module.firstPicture')) - clicked;
    const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
    const before = await chrome.send('Performance.getMetrics');
    const delays = [];
    for (let i = 0; i < seconds; ++i) {
      await sleep(1000);
      delays.push(await chrome.evaluate('(Module.page.audioPlayed() - Module.page.audioHeard()) / 44.1'));
    }
    const after = await chrome.send('Performance.getMetrics');
    const busy = (metric(after, 'TaskDuration') - metric(before, 'TaskDuration')) / (metric(after, 'Timestamp') - metric(before, 'Timestamp'));
    const stats = await chrome.evaluate('Module.page.stats()');
    console.log(`start button ready ${ready} ms after the page was asked for; first picture ${first.toFixed(0)} ms after the click`);
    console.log(`main thread busy ${(busy * 100).toFixed(1)}% of a core over ${seconds} s of chapter one`);
    console.log(`the worklet's block is heard ${(delays.reduce((a, b) => a + b, 0) / delays.length).toFixed(1)} ms later (mean of ${delays.length}); ` +
      `the context says base ${(stats.baseLatency * 1000).toFixed(1)} ms, output ${(stats.outputLatency * 1000).toFixed(1)} ms; ${stats.underruns} underruns`);
  } finally {
    await chrome.close();
    server.close();
  }
})().catch((e) => { console.error(e.message); process.exit(1); });
