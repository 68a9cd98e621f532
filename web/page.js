// The page around the dialogue: drive slots, the PC screen, keys, the ending and the downloads.
// The dialogue itself runs in zidoduva.wasm; this file gives it a screen and keys (the Module
// hooks below) and hands the images to its in-memory file system.
//
// Each image is held once: the bytes read from the user's file are the in-memory file itself
// (handed over, not copied), the run changes them in place, and the download's blob is made
// only when its link is clicked and let go soon after. A 64 MiB hard disk then costs the tab
// about one image, not four.
'use strict';

(function () {
  const drives = ['A', 'B', 'C'];
  // The PC's 16 text colours in the widget's colour order (the C++ side maps PC numbers to it).
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  const statusWords = {
    0: 'The configuration is complete.',
    1: 'The dialogue stopped before its end.',
    2: 'A setting was wrong.',
    3: 'The dialogue ended with a failure report.',
    4: 'You stopped the dialogue.',
  };

  // Each slot: {name, bytes, changed} where changed means not downloaded since the run changed it.
  // While a run goes on, bytes is the drive's in-memory file.
  const images = {};
  let tailTouched = false;
  let running = false;
  let ready = false;
  let screenText = '';
  let keys = [];
  // How long a download's blob outlives the click: the browser has taken hold of it by then.
  const blobLifetimeMs = 40000;

  const $ = (selector) => document.querySelector(selector);
  const term = new Terminal({
    cols: 80, rows: 25, cursorBlink: true, cursorStyle: 'underline', disableStdin: true,
    scrollback: 0, fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace', fontSize: 16,
    theme: theme, allowTransparency: false, drawBoldTextInBrightColors: false,
  });
  term.attachCustomKeyEventHandler(() => false);  // keys go through keyBytes below

  // The bytes a terminal sends for each key the dialogue knows.
  const named = {
    Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~',
    PageUp: '\x1b[5~', PageDown: '\x1b[6~',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~',
    F12: '\x1b[24~',
  };
  const withCtrl = {
    ArrowLeft: '\x1b[1;5D', ArrowRight: '\x1b[1;5C', Home: '\x1b[1;5H', End: '\x1b[1;5F',
  };

  function keyBytes(event) {
    if (event.altKey || event.metaKey) return null;
    if (event.ctrlKey && withCtrl[event.key]) return withCtrl[event.key];
    if (named[event.key] !== undefined) return named[event.key];
    if (event.key.length === 1 || [...event.key].length === 1) {
      if (event.ctrlKey) {
        const c = event.key.toUpperCase().charCodeAt(0);
        return c >= 64 && c <= 95 ? String.fromCharCode(c - 64) : null;
      }
      return event.key;
    }
    return null;
  }

  window.addEventListener('keydown', (event) => {
    if (!running) return;
    if (event.target && event.target.tagName === 'INPUT') return;
    const text = keyBytes(event);
    // The browser's own use of the keys (F5 reloads, F1 opens help, Ctrl-C copies ...) is
    // cancelled while the dialogue runs, also for keys the dialogue ignores.
    if (text !== null || /^F\d+$/.test(event.key)) event.preventDefault();
    if (text !== null) keys.push(new TextEncoder().encode(text));
  }, true);

  window.Module = {
    noInitialRun: true,
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
    zdDraw(frame, text, bells) {
      term.write(frame);
      screenText = text;
      if (bells > 0) {
        const screen = $('#screen');
        screen.classList.add('bell');
        setTimeout(() => screen.classList.remove('bell'), 120);
      }
    },
    zdTakeKey(buffer) {
      const bytes = keys.shift();
      if (!bytes) return -1;
      buffer.set(bytes.subarray(0, buffer.length));
      return Math.min(bytes.length, buffer.length);
    },
    zdDropKeys() { keys = []; },
    onRuntimeInitialized() { ready = true; update(); },
  };

  function update() {
    for (const d of drives) {
      const name = document.querySelector(`.name[data-drive="${d}"]`);
      name.textContent = images[d] ? images[d].name : (d === 'C' ? 'no hard disk' : 'no disk');
    }
    if (!tailTouched) $('#tail').value = images.A ? 'DRIVE A' : '';
    $('#start').disabled = !ready || running;
    for (const input of document.querySelectorAll('#drives input')) input.disabled = running;
  }

  async function openImage(drive, file) {
    if (running) return;
    images[drive] = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()),
                      changed: false };
    update();
  }

  for (const input of document.querySelectorAll('input[type=file][data-drive]')) {
    input.addEventListener('change', () => {
      if (input.files.length > 0) openImage(input.dataset.drive, input.files[0]);
    });
  }
  $('#tail').addEventListener('input', () => { tailTouched = true; });

  // A drop on a slot fills that slot; elsewhere on the page, the first free floppy drive.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    const slot = event.target.closest && event.target.closest('.slot');
    for (const s of document.querySelectorAll('.slot')) s.classList.toggle('over', s === slot);
  });
  document.addEventListener('dragleave', () => {
    for (const s of document.querySelectorAll('.slot')) s.classList.remove('over');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    for (const s of document.querySelectorAll('.slot')) s.classList.remove('over');
    const files = [...(event.dataTransfer ? event.dataTransfer.files : [])];
    if (files.length === 0) return;
    const slot = event.target.closest && event.target.closest('.slot');
    if (slot) {
      openImage(slot.dataset.drive, files[0]);
      return;
    }
    const free = ['A', 'B'].filter((d) => !images[d]);
    files.slice(0, Math.max(free.length, 1)).forEach((file, i) => openImage(free[i] || 'A', file));
  });

  // A download link; bytes() gives what it saves, asked for when the link is clicked, so that no
  // copy of an image waits in a blob for a click that may never come.
  function link(text, bytes, fileName, drive, image) {
    const a = document.createElement('a');
    a.href = '#';
    a.download = fileName;
    a.textContent = text;
    if (drive) a.dataset.drive = drive;
    else a.dataset.file = 'KV.DEF';
    let url = null;
    a.addEventListener('click', () => {
      // The browser follows href after the listeners, so a URL set here is the one saved.
      if (!url) {
        url = URL.createObjectURL(new Blob([bytes()]));
        a.href = url;
        setTimeout(() => {
          URL.revokeObjectURL(url);
          url = null;
          a.href = '#';
        }, blobLifetimeMs);
      }
      if (image) image.changed = false;
    });
    const item = document.createElement('li');
    item.append(a);
    $('#downloads').append(item);
  }

  function ended(status) {
    running = false;
    const FS = Module.FS;
    const changed = [];
    for (const d of drives) {
      if (!images[d]) continue;
      // The file system stamps every write (and size change) with the time: a run that left the
      // stamp as start() set it wrote nothing to the image.
      const path = `/drives/${d}.img`;
      const node = FS.lookupPath(path).node;
      images[d].bytes = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
      if (FS.stat(path).mtime.getTime() !== 0) {
        images[d].changed = true;
        changed.push(d);
      }
    }
    $('#downloads').replaceChildren();
    let words = statusWords[status] || `The dialogue ended with status ${status}.`;
    if (changed.length === 0) words += ' No image was changed.';
    $('#ending-words').textContent = words;
    for (const d of changed) {
      const image = images[d];
      link(`${d}: ${image.name} (changed)`, () => image.bytes, image.name, d, image);
    }
    for (const d of changed) {
      if (Module.ccall('zd_take_definitions', 'number', ['number'], [d.charCodeAt(0)]) === 1) {
        const definitions = FS.readFile('/out/KV.DEF');
        link(`KV.DEF alone (from ${d}:)`, () => definitions, 'KV.DEF');
        break;
      }
    }
    $('#ending').hidden = false;
    window.zidoduva.status = status;
    update();
  }

  function start() {
    if (!ready || running) return;
    const FS = Module.FS;
    try { FS.mkdir('/drives'); } catch (e) { /* there already */ }
    for (const d of drives) {
      const path = `/drives/${d}.img`;
      try { FS.unlink(path); } catch (e) { /* not there */ }
      if (!images[d]) continue;
      FS.writeFile(path, images[d].bytes, { canOwn: true });
      FS.utime(path, 0, 0);
    }
    running = true;
    keys = [];
    window.zidoduva.status = null;
    $('#ending').hidden = true;
    update();
    term.reset();
    term.focus();
    Promise.resolve(Module.ccall('zd_run', 'number', ['string'], [$('#tail').value],
                                 { async: true }))
      .then(ended, (error) => { console.error(error); ended(1); });
  }

  $('#start').addEventListener('click', start);
  $('#again').addEventListener('click', start);

  window.addEventListener('beforeunload', (event) => {
    if (drives.some((d) => images[d] && images[d].changed)) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  window.zidoduva = {
    screenText: () => screenText,
    status: null,
    running: () => running,
  };

  term.open($('#screen'));
  update();
})();
