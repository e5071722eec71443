// The page's data package carries its modules as the differences of their bytes, which
// deflate smaller (host/web/delta_code.py): once the package is in the page's file system,
// each is turned back into the data set's own bytes, before the program can read it.
(() => {
  const ready = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    for (const name of FS.readdir('/data')) {
      if (!name.endsWith('.mod')) continue;
      const path = '/data/' + name;
      const bytes = FS.readFile(path);
      for (let i = 1; i < bytes.length; ++i) bytes[i] = (bytes[i] + bytes[i - 1]) & 255;
      FS.writeFile(path, bytes);
    }
    if (ready) ready();
  };
})();
