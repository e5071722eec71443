// The page's data package carries its modules coded to deflate smaller (host/web/delta_code.py
// says how): each names the long runs it shares with another module, and the rest of its bytes
// are their differences. Once the package is in the page's file system, each is turned back into
// the data set's own bytes, before the program can read it.
(() => {
  const ready = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    const coded = {}, decoded = {};
    for (const name of FS.readdir('/data')) if (name.endsWith('.mod')) coded[name] = FS.readFile('/data/' + name);
    const decode = (name) => {
      if (decoded[name]) return decoded[name];
      const bytes = coded[name];
      if (!bytes) throw new Error(`the data package has no module ${name} to copy from`);
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      let p = 4;
      const copies = [];
      let copied = 0;
      for (let n = view.getUint32(0, true); n > 0; --n) {
        const at = view.getUint32(p, true), length = view.getUint32(p + 4, true), from = view.getUint32(p + 8, true);
        const nameLength = view.getUint16(p + 12, true);
        const source = new TextDecoder().decode(bytes.subarray(p + 14, p + 14 + nameLength));
        p += 14 + nameLength;
        copies.push({ at, length, from, source });
        copied += length;
      }
      const rest = bytes.slice(p);
      for (let i = 1; i < rest.length; ++i) rest[i] = (rest[i] + rest[i - 1]) & 255;
      const out = new Uint8Array(rest.length + copied);
      let r = 0, w = 0;
      for (const c of copies) {
        out.set(rest.subarray(r, r + c.at - w), w);
        r += c.at - w;
        out.set(decode(c.source).subarray(c.from, c.from + c.length), c.at);
        w = c.at + c.length;
      }
      out.set(rest.subarray(r), w);
      decoded[name] = out;
      return out;
    };
    for (const name of Object.keys(coded)) FS.writeFile('/data/' + name, decode(name));
    if (ready) ready();
  };
})();
