// SPDX-License-Identifier: MIT
// The page's side of the viewer: it runs the module, draws its 80x25
// cells whenever the viewer waits for a key, turns keydowns into PC keys
// through the module's key table, and turns the Print command's output
// into a download or the browser's print dialog.
(function () {
  'use strict';

  const ROWS = 25;
  const COLUMNS = 80;
  // Built from the C++ tables: the glyph of each code page 437 byte, the
  // byte of each character beyond ASCII that has one, and the PC scan
  // code at each KeyboardEvent.code.
  const TABLES = @DOCVIEW_TABLES@;

  const GLYPHS = TABLES.glyphs.map((c) => String.fromCodePoint(c));
  const BYTE_OF = new Map(TABLES.typed);
  // The high background bit is a bright background, never blink.
  const CLASSES = [];
  for (let attr = 0; attr < 256; ++attr) {
    CLASSES.push('f' + (attr & 15) + ' b' + (attr >> 4));
  }

  const screen = document.getElementById('screen');
  const cursor = document.createElement('div');
  cursor.id = 'cursor';
  const spans = [];
  for (let r = 0; r < ROWS; ++r) {
    const row = document.createElement('div');
    row.className = 'row';
    for (let c = 0; c < COLUMNS; ++c) {
      const span = document.createElement('span');
      row.appendChild(span);
      spans.push(span);
    }
    screen.appendChild(row);
  }
  screen.appendChild(cursor);

  function bytesOfBase64(id) {
    const base64 = document.getElementById(id).textContent.trim();
    // The browser's own decoder, where it has one, for a large document.
    if (Uint8Array.fromBase64) {
      return Uint8Array.fromBase64(base64);
    }
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  function textOfBytes(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; ++i) {
      const b = bytes[i];
      // CR and LF end lines, as they do on paper.
      if (b === 0x0d && bytes[i + 1] === 0x0a) {
        s += '\n';
        ++i;
      } else if (b === 0x0d || b === 0x0a) {
        s += '\n';
      } else {
        s += GLYPHS[b];
      }
    }
    return s;
  }

  // Cells a whole number of pixels, twice as high as wide, as many as fit.
  let cellWidth = 0;
  let cellHeight = 0;
  function fit() {
    const probe = document.createElement('span');
    probe.style.cssText =
      'position:absolute;visibility:hidden;white-space:pre;font-size:100px';
    probe.textContent = 'M'.repeat(COLUMNS);
    screen.appendChild(probe);
    const advance = probe.getBoundingClientRect().width / COLUMNS / 100 || 0.6;
    probe.remove();
    cellWidth = Math.max(
      4,
      Math.floor(
        Math.min(window.innerWidth / COLUMNS, window.innerHeight / ROWS / 2)
      )
    );
    cellHeight = 2 * cellWidth;
    const style = screen.style;
    style.setProperty('--cell-width', cellWidth + 'px');
    style.setProperty('--cell-height', cellHeight + 'px');
    style.setProperty('--font-size', (cellWidth / advance).toFixed(2) + 'px');
    placeCursor();
  }

  let exports = null;
  let memory = null;
  const shownCh = new Int16Array(ROWS * COLUMNS).fill(-1);
  const shownAttr = new Int16Array(ROWS * COLUMNS).fill(-1);
  let cursorAt = 0;

  function placeCursor() {
    const row = cursorAt >> 8;
    const column = cursorAt & 0xff;
    const attr = shownAttr[row * COLUMNS + column];
    // The PC's cursor: two scan lines at the foot of the cell, in the
    // cell's own foreground colour.
    cursor.dataset.row = row;
    cursor.dataset.column = column;
    cursor.className = 'f' + (attr & 15);
    cursor.style.left = column * cellWidth + 'px';
    cursor.style.top = row * cellHeight + Math.round(cellHeight * 0.8) + 'px';
    cursor.style.width = cellWidth + 'px';
    cursor.style.height = Math.max(1, Math.round(cellHeight / 8)) + 'px';
    cursor.style.background = 'currentColor';
  }

  // Only the cells that changed since the last drawing are touched.
  function draw() {
    const cells = new Uint8Array(memory.buffer, exports.cells(), ROWS * COLUMNS * 2);
    for (let i = 0; i < ROWS * COLUMNS; ++i) {
      const ch = cells[2 * i];
      const attr = cells[2 * i + 1];
      if (ch !== shownCh[i]) {
        spans[i].textContent = GLYPHS[ch];
        shownCh[i] = ch;
      }
      if (attr !== shownAttr[i]) {
        spans[i].className = CLASSES[attr];
        shownAttr[i] = attr;
      }
    }
    cursorAt = exports.cursor();
    placeCursor();
  }

  // The Print command's targets: a file name becomes a download of the
  // bytes exactly as written, a printer the print dialog on the text.
  const outputs = [];
  function cString(address) {
    const bytes = new Uint8Array(memory.buffer, address);
    let end = 0;
    while (bytes[end] !== 0) {
      ++end;
    }
    return bytes.slice(0, end);
  }
  function outputOpen(name, printer) {
    outputs.push({ name: textOfBytes(cString(name)), printer, parts: [] });
    return outputs.length - 1;
  }
  function outputWrite(handle, data, count) {
    const output = outputs[handle];
    if (output) {
      output.parts.push(new Uint8Array(memory.buffer, data, count).slice());
    }
  }
  function outputClose(handle) {
    const output = outputs[handle];
    outputs[handle] = null;
    if (!output) {
      return;
    }
    if (output.printer >= 0) {
      const size = output.parts.reduce((n, p) => n + p.length, 0);
      const all = new Uint8Array(size);
      let at = 0;
      for (const part of output.parts) {
        all.set(part, at);
        at += part.length;
      }
      document.getElementById('print').textContent = textOfBytes(all);
      // After the screen is redrawn: the dialog holds the page while open.
      setTimeout(() => window.print(), 0);
      return;
    }
    const blob = new Blob(output.parts, { type: 'application/octet-stream' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = output.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // The viewer blocks in its key read. Asyncify unwinds the module's call
  // stack into `suspended_stack` there and returns from `run`; the next
  // key rewinds it and the read returns that key.
  let state = 'starting'; // running, suspending, waiting, resuming, ended
  let pendingKey = 0;
  let keysRead = 0;
  function waitKey() {
    if (state === 'resuming') {
      exports.asyncify_stop_rewind();
      state = 'running';
      ++keysRead;
      return pendingKey;
    }
    const stack = exports.suspended_stack();
    const header = new Uint32Array(memory.buffer, stack, 2);
    header[0] = stack + 8;
    header[1] = stack + exports.suspended_stack_size();
    exports.asyncify_start_unwind(stack);
    state = 'suspending';
    return 0;
  }
  function proceed() {
    exports.run();
    if (state === 'suspending') {
      exports.asyncify_stop_unwind();
      state = 'waiting';
    } else {
      state = 'ended';
    }
    draw();
    screen.dataset.state = state;
    screen.dataset.keys = keysRead;
  }

  // The character a keydown typed, in code page 437; -1 for named keys
  // (Enter, F1) and characters code page 437 lacks.
  function typedByte(key) {
    const c = key.codePointAt(0);
    if (key.length !== String.fromCodePoint(c).length) {
      return -1;
    }
    if (c >= 0x20 && c < 0x7f) {
      return c;
    }
    const b = BYTE_OF.get(c);
    return b === undefined ? -1 : b;
  }

  function onKeyDown(event) {
    if (state !== 'waiting' || event.isComposing || event.metaKey) {
      return;
    }
    if (event.key === 'Dead' || event.key === 'Process') {
      return;
    }
    const altGraph = event.getModifierState('AltGraph');
    const flags =
      (event.shiftKey ? 1 : 0) |
      (event.ctrlKey && !altGraph ? 2 : 0) |
      (event.altKey && !altGraph ? 4 : 0) |
      (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD ? 8 : 0);
    const key = exports.key(
      TABLES.domCodes[event.code] || 0,
      flags,
      typedByte(event.key)
    );
    if (key === 0) {
      return;
    }
    // The viewer's keys are the viewer's, not the browser's.
    event.preventDefault();
    event.stopPropagation();
    deliver(key & 0xffff);
  }

  // Resumes the viewer's key read with scan code << 8 | character.
  function deliver(key) {
    pendingKey = key;
    screen.dataset.lastKey = (key >> 8) + ':' + (key & 0xff);
    exports.asyncify_start_rewind(exports.suspended_stack());
    state = 'resuming';
    proceed();
  }

  // For scripts that drive the page: a key as the PC's keyboard service
  // reports it, also one that no keyboard here gives. False while the
  // viewer is not waiting for a key.
  window.docviewKey = (scan, ch) => {
    if (state !== 'waiting') {
      return false;
    }
    deliver(((scan & 0xff) << 8) | (ch & 0xff));
    return true;
  };

  async function start() {
    const imports = {
      docview: {
        wait_key: waitKey,
        output_open: outputOpen,
        output_write: outputWrite,
        output_close: outputClose,
      },
    };
    const { instance } = await WebAssembly.instantiate(
      bytesOfBase64('module'),
      imports
    );
    exports = instance.exports;
    memory = exports.memory;
    exports.__wasm_call_ctors();
    let image = bytesOfBase64('document');
    // A large document comes gzip-compressed (docbind --html).
    if (image[0] === 0x1f && image[1] === 0x8b) {
      const unpacked = new Blob([image]).stream().pipeThrough(new DecompressionStream('gzip'));
      image = new Uint8Array(await new Response(unpacked).arrayBuffer());
    }
    const at = exports.image(image.length);
    // After image(): growing the memory for a wide image replaces the buffer.
    new Uint8Array(memory.buffer, at, image.length).set(image);
    exports.open();
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('resize', fit);
    // Keys reach the viewer wherever on the page the reader clicks, and
    // when the window is back in front.
    document.addEventListener('pointerdown', () => screen.focus());
    window.addEventListener('focus', () => screen.focus());
    fit();
    screen.focus();
    state = 'running';
    proceed();
    screen.dataset.firstScreenMs = performance.now().toFixed(1);
  }

  start().catch((error) => {
    screen.style.display = 'none';
    const notice = document.getElementById('notice');
    notice.style.display = 'block';
    notice.textContent += ' (' + error + ')';
  });
})();
