// The page's side of the web host: the canvas, the keys, the music's AudioWorklet and the waits.
// Loaded into the module (--pre-js); host/web/page_host.cpp calls it through Module.page.
Module.page = (function () {
  const Rate = 44100;
  // The keys the host tells apart, numbered as in page_host.cpp.
  const Key = {
    Escape: 1, Pause: 2, NextScene: 3, Screenshot: 4, Other: 5,
    Back: 6, On: 7, Home: 8, PreviousScene: 9, StepOn: 10, StepBack: 11, Seek: 12,
    // The page's own, never queued for the host.
    Overlay: -1,
  };
  const keys = [];
  // The moments the timeline asked for, in ms of the demo, one for each Key.Seek queued.
  const seeks = [];
  let canvas = null, context = null, image = null;
  let audio = null, node = null, halted = false;
  // The context's latencies, kept for the figures once it is closed.
  let latency = { base: 0, output: 0 };
  // The stream now played: it starts afresh (a new module, a skip) under a new number, and the
  // worklet's reports of an older one are not read.
  let stream = 0, report = null, underruns = 0, reports = 0;
  // Times the host found itself behind in a tab shown all along and started its clock afresh.
  let stalls = 0;

  // The worklet plays what the host rendered ahead, in order, and says at which frame of the
  // stream each block of its output began; silence where the stream ran dry counts as an underrun.
  const worklet = `
    class DemoMusic extends AudioWorkletProcessor {
      constructor() {
        super();
        this.chunks = []; this.offset = 0; this.stream = 0; this.played = 0;
        this.fed = false; this.underruns = 0; this.blocks = 0;
        this.port.onmessage = (e) => {
          const m = e.data;
          if (m.restart !== undefined) {
            this.stream = m.restart; this.chunks = []; this.offset = 0; this.played = 0; this.fed = false;
          } else if (m.stream === this.stream) {
            this.chunks.push(m.samples); this.fed = true;
          }
        };
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || left;
        const begun = this.played, time = currentTime;
        let i = 0;
        while (i < left.length && this.chunks.length > 0) {
          const c = this.chunks[0];
          const n = Math.min(left.length - i, c.length / 2 - this.offset);
          for (let k = 0; k < n; ++k) {
            left[i + k] = c[2 * (this.offset + k)] / 32768;
            right[i + k] = c[2 * (this.offset + k) + 1] / 32768;
          }
          i += n; this.offset += n; this.played += n;
          if (this.offset * 2 >= c.length) { this.chunks.shift(); this.offset = 0; }
        }
        if (i < left.length) {
          left.fill(0, i); right.fill(0, i);
          if (this.fed) ++this.underruns;
        }
        // Every 16th block (46 ms): the host tells what is heard from the block's moment and
        // the output's timestamps, so an older report says as much as a fresh one, and its
        // queue is kept far more ahead than that.
        if (++this.blocks % 16 === 0 || begun === 0)
          this.port.postMessage({ stream: this.stream, played: begun, time, underruns: this.underruns });
        return true;
      }
    }
    registerProcessor('demo-music', DemoMusic);`;

  function keyOf(event) {
    switch (event.key) {
      case 'Escape': return Key.Escape;
      case 'p': case 'P': return Key.Pause;
      case 'PageDown': return Key.NextScene;
      case 'PageUp': return Key.PreviousScene;
      case 'ArrowLeft': return Key.Back;
      case 'ArrowRight': return Key.On;
      case 'Home': return Key.Home;
      case '.': return Key.StepOn;
      case ',': return Key.StepBack;
      case 'F12': return Key.Screenshot;
      case 'Tab': return Key.Overlay;
      case 'Shift': case 'Control': case 'Alt': case 'Meta': case 'CapsLock': case 'NumLock':
      case 'ScrollLock': case 'AltGraph': case 'F11': return 0;
      default: return Key.Other;
    }
  }

  // Whether the tab was hidden since the host last asked.
  let hidden = document.hidden;
  document.addEventListener('visibilitychange', () => { if (document.hidden) hidden = true; });

  return {
    Key,
    takeHidden() {
      const was = hidden;
      hidden = document.hidden;
      return was;
    },
    // The canvas the picture goes to.
    attach(element) { canvas = element; context = canvas.getContext('2d', { alpha: false }); },
    // Made on the start's click or key, as the browser's autoplay rule asks.
    async startAudio() {
      // The output's buffers as the browser sizes them for playback (about 23 ms rather than
      // 10): the audio threads wake half as often. The pictures follow the music heard, which
      // the output's timestamps tell, so the longer way to the speaker moves nothing on screen.
      audio = new AudioContext({ sampleRate: Rate, latencyHint: 'playback' });
      const url = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
      await audio.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      node = new AudioWorkletNode(audio, 'demo-music', { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = (e) => {
        underruns = e.data.underruns;
        ++reports;
        if (e.data.stream === stream) report = e.data;
      };
      node.connect(audio.destination);
      // A context the browser keeps suspended (no gesture it counts, no device) would hold
      // the music's waits for ever: the demo then plays silent, its music in virtual time.
      await Promise.race([audio.resume(), new Promise((r) => setTimeout(r, 1000))]);
      if (audio.state !== 'running') {
        node.disconnect();
        node = null;
        audio.close();
        audio = null;
        throw new Error('the browser did not let the sound start');
      }
    },
    // A key from the page's handler; false when the page keeps it to itself.
    // Left, Right and the steps go on while held down, as in the window.
    key(event) {
      const k = keyOf(event);
      if (k === Key.Overlay) {
        if (!event.repeat) this.toggleOverlay();
        return true;
      }
      const repeats = k === Key.Back || k === Key.On || k === Key.StepOn || k === Key.StepBack;
      if (k !== 0 && (!event.repeat || repeats)) keys.push(k);
      return k !== 0;
    },
    // Tab's overlay over the picture, off at the start; the host fills it while it shows.
    overlayElement: null,
    toggleOverlay() {
      const o = this.overlayElement;
      if (!o) return;
      o.hidden = !o.hidden;
      if (o.hidden) o.textContent = '';
    },
    overlayShown() { return this.overlayElement !== null && !this.overlayElement.hidden; },
    overlay(text) { if (this.overlayShown() && this.overlayElement.textContent !== text) this.overlayElement.textContent = text; },
    takeKey() { return keys.length > 0 ? keys.shift() : 0; },
    // The timeline's click or drag: the demo goes to this moment.
    seek(ms) { seeks.push(ms); keys.push(Key.Seek); },
    takeSeek() { return seeks.length > 0 ? seeks.shift() : -1; },
    // The host says where the run stands when it is paused or seeked; the page's address
    // follows (Module.onMoment).
    moment(ms, paused, seeked) { if (Module.onMoment) Module.onMoment(ms, paused, seeked); },
    // Until about `ms` from now, on a timer. An animation frame would wake the page, its
    // compositor and the GPU process's sixty times a second whether a picture changed or not;
    // a picture put on the canvas from a timer shows at the browser's next frame all the same.
    // A hidden tab's timers run once a second: the host then finds itself behind and goes on
    // from the moment it has reached.
    wait(ms) { return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms))); },
    // The virtual time of the picture on the canvas, in ms: for the page's test.
    pictureTime: -1,
    draw(pixels, width, height, timeMs) {
      if (!context) return;
      if (canvas.width !== width || canvas.height !== height || !image) {
        canvas.width = width; canvas.height = height;
        image = context.createImageData(width, height);
      }
      const from = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height);
      const to = image.data;
      for (let i = 0, j = 0; i < from.length; ++i, j += 4) {
        const p = from[i];
        to[j] = (p >> 16) & 255; to[j + 1] = (p >> 8) & 255; to[j + 2] = p & 255; to[j + 3] = 255;
      }
      context.putImageData(image, 0, 0);
      this.pictureTime = timeMs;
      if (Module.onPicture) Module.onPicture();
    },
    audioOpen() { return node !== null; },
    audioRestart() {
      ++stream;
      report = null;
      if (node) node.port.postMessage({ restart: stream });
    },
    audioQueue(samples, frames) {
      const copy = HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2);
      node.port.postMessage({ stream, samples: copy }, [copy.buffer]);
    },
    // Frames of the stream the worklet has taken, as it last said.
    audioPlayed() { return report ? report.played : 0; },
    // The frame of the stream heard at `at` (performance.now's time, by default now): where
    // the block the worklet last reported began, moved on by the time between that block's
    // start and what the output plays then.
    audioHeard(at = performance.now()) {
      if (!report || !audio) return 0;
      const t = audio.getOutputTimestamp();
      // Halted, the output stands where it stopped, however long ago its last timestamp was.
      const since = halted || audio.state !== 'running' ? 0 : (at - t.performanceTime) / 1000;
      const out = t.contextTime + since;
      return Math.max(0, report.played + (out - report.time) * Rate);
    },
    audioHalt(halt) {
      halted = halt;
      if (audio) (halt ? audio.suspend() : audio.resume());
    },
    // The audio's own figures, for the page's test and the curious.
    stalled() { ++stalls; },
    stats() {
      return {
        underruns, reports, stalls, audioState: audio ? audio.state : 'closed',
        baseLatency: audio ? audio.baseLatency : latency.base,
        outputLatency: audio ? audio.outputLatency || 0 : latency.output,
      };
    },
    download(path) {
      const data = FS.readFile(path);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([data], { type: 'image/png' }));
      link.download = path.substring(path.lastIndexOf('/') + 1);
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    },
    // The run is over: the context is closed, its worklet with it, so that the page costs
    // nothing and a phone's sound device may sleep.
    finished(code) {
      if (node) node.disconnect();
      if (audio) {
        latency = { base: audio.baseLatency, output: audio.outputLatency || 0 };
        audio.close();
      }
      node = null;
      audio = null;
      if (Module.onFinished) Module.onFinished(code);
    },
  };
})();
