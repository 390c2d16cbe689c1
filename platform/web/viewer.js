// SPDX-License-Identifier: MIT
// The page's side of the viewer: it runs the module, draws its 80x25
// cells as rows of text whenever the viewer waits for a key, turns
// keydowns, the wheel, swipes, the tap bar and pasted text into PC keys
// through the module's key table, leaves the keys the viewer has no use
// for to the browser, and turns the Print command's output into a
// download or the browser's print dialog. It runs two frames after the
// page's first paint, which shows the first screen as docbind drew it.

// The document's text, for the browser's find, listened to from the start:
// a text fragment in the address is searched for before the viewer runs.
// Where the browser has no until-found, the text is plainly hidden.
const found = { line: -1, go: null };
function showText() {
  for (const block of document.querySelectorAll('#text [hidden]')) {
    block.removeAttribute('hidden');
  }
}
if ('onbeforematch' in document.body) {
  document.getElementById('text').addEventListener('beforematch', (event) => {
    const block = event.target;
    found.line = Number(block.dataset.line);
    if (found.go) {
      found.go();
    }
    // Hidden again once the browser has shown the match, so it stays
    // findable.
    setTimeout(() => block.setAttribute('hidden', 'until-found'), 500);
  });
} else {
  showText();
}

function docviewPage() {
  'use strict';

  const ROWS = 25;
  const COLUMNS = 80;
  // Built from the C++ tables: the glyph of each code page 437 byte, the
  // byte of each character beyond ASCII that has one, and the PC scan
  // code at each KeyboardEvent.code.
  const TABLES = @DOCVIEW_TABLES@;

  const GLYPHS = TABLES.glyphs.map((c) => String.fromCodePoint(c));
  const HTML_GLYPHS = GLYPHS.map(
    (g) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[g] || g
  );
  const BYTE_OF = new Map(TABLES.typed);
  // The high background bit is a bright background, never blink.
  const CLASSES = [];
  for (let attr = 0; attr < 256; ++attr) {
    CLASSES.push('f' + (attr & 15) + ' b' + (attr >> 4));
  }
  // The narrowest cell a narrow screen gets, in CSS pixels (a font of
  // about 10 px); the page pans sideways below that.
  const MIN_CELL_PX = 6;
  // A wheel's notch (100 pixels in Chromium) scrolls three lines.
  const WHEEL_PX_PER_LINE = 100 / 3;
  const KEY_UP = 0x4800;
  const KEY_DOWN = 0x5000;
  // A cell is 8 bytes: ch (32 bits), attr, kind, length (16 bits).
  const CELL = 8;
  const CELL_BYTES = ROWS * COLUMNS * CELL;
  const ROW_BYTES = COLUMNS * CELL;
  // Kinds of cell (console/cell_console.h).
  const KIND_MASK = 0x03;
  const CODE_POINT = 1;
  const WIDE = 0x10;
  const TAIL = 0x20;
  // Set once the image is in place: a UTF-8 document, and where its
  // image lies for the clusters its cells point into.
  let utf8Document = false;
  let imageAt = 0;
  const utf8Decoder = new TextDecoder();

  const byId = (id) => document.getElementById(id);
  const viewer = byId('viewer');
  const frame = byId('frame');
  const screen = byId('screen');
  const note = byId('note');
  const statusText = byId('status');
  // For the soft keyboard, while a prompt waits for text on a touch screen.
  const typing = document.createElement('input');
  typing.id = 'typing';
  typing.className = 'hidden-text';
  typing.tabIndex = -1;
  typing.setAttribute('aria-label', 'Text for the prompt');
  typing.autocomplete = 'off';
  typing.setAttribute('autocapitalize', 'off');
  typing.spellcheck = false;
  const taps = byId('taps');
  const noKeyboard = window.matchMedia('(hover: none) and (pointer: coarse)');
  const cursor = document.createElement('div');
  cursor.id = 'cursor';
  // The page comes with the first screen's rows, drawn by docbind.
  const rows = [...screen.querySelectorAll('.row')];
  if (rows.length !== ROWS) {
    screen.textContent = '';
    rows.length = 0;
    for (let r = 0; r < ROWS; ++r) {
      const row = document.createElement('div');
      row.className = 'row';
      screen.appendChild(row);
      rows.push(row);
    }
  }
  screen.appendChild(cursor);
  // Inside the screen, whose prompt it types into, and so in its landmark.
  screen.appendChild(typing);

  function bytesOfBase64(id) {
    const base64 = byId(id).textContent.trim();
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

  // The image the page carries does not hold together: the viewer refused
  // it, and the page says so instead of running it.
  class DamagedDocument extends Error {}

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

  // The font's advance per em, and the glyphs it (or a fallback font)
  // draws at another width: those get a cell of their own, so a row's
  // runs stay on the grid.
  let advance = 0;
  let lineHeight = 0;
  const oddGlyph = new Uint8Array(256);
  function measureFont() {
    const probe = document.createElement('span');
    probe.style.cssText =
      'position:absolute;visibility:hidden;font-size:100px;letter-spacing:0;line-height:normal';
    probe.textContent = 'M'.repeat(COLUMNS);
    screen.appendChild(probe);
    const box = probe.getBoundingClientRect();
    advance = box.width / COLUMNS / 100 || 0.6;
    lineHeight = box.height / 100 || 1.2;
    const family = getComputedStyle(probe).fontFamily;
    probe.remove();
    const context = document.createElement('canvas').getContext('2d');
    context.font = '100px ' + family;
    const em = context.measureText('M').width;
    for (let b = 0; b < 256; ++b) {
      const w = context.measureText(GLYPHS[b]).width;
      oddGlyph[b] = Math.abs(w - em) > 0.5 ? 1 : 0;
    }
  }

  // Cells twice as high as wide, in whole device pixels, as many as fit;
  // the grid on a whole device pixel too, so no seam runs between cells
  // at any zoom or display scale.
  let cellWidth = 0;
  let cellHeight = 0;
  let devicePixel = 1;
  let scaleWatch = null;
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    devicePixel = 1 / dpr;
    // A new device pixel ratio (zoom, another display) need not resize the
    // window; it ends this query's match.
    if (scaleWatch) {
      scaleWatch.removeEventListener('change', fit);
    }
    scaleWatch = window.matchMedia(`(resolution: ${dpr}dppx)`);
    scaleWatch.addEventListener('change', fit);
    const style = screen.style;
    const tapsHeight = taps.offsetHeight;
    const footHeight = byId('foot').offsetHeight;
    viewer.style.bottom = tapsHeight + 'px';
    const width = window.innerWidth;
    const height = window.innerHeight - tapsHeight - footHeight;
    let cell = Math.floor(Math.min((width * dpr) / COLUMNS, (height * dpr) / ROWS / 2));
    cell = Math.max(cell, Math.ceil(MIN_CELL_PX * dpr), 1);
    cellWidth = cell / dpr;
    cellHeight = (2 * cell) / dpr;
    // As tall as the cell where the font allows, so box lines meet from
    // row to row; the letters then close up to the cell's width.
    const fontSize = Math.max(cellWidth / advance, Math.min(cellHeight / lineHeight, (1.1 * cellWidth) / advance));
    style.setProperty('--cell-width', cellWidth + 'px');
    style.setProperty('--cell-height', cellHeight + 'px');
    style.setProperty('--row-width', COLUMNS * cellWidth + 'px');
    style.setProperty('--font-size', fontSize + 'px');
    // What the font's advance at that size misses of the cell, per letter.
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;letter-spacing:0';
    probe.textContent = 'M'.repeat(COLUMNS);
    screen.appendChild(probe);
    const spacing = cellWidth - probe.getBoundingClientRect().width / COLUMNS;
    probe.remove();
    style.setProperty('--letter-spacing', spacing + 'px');
    const spare = (room, cells) => Math.max(0, Math.floor((room * dpr - cells * cell) / 2)) / dpr;
    frame.style.marginLeft = spare(width, COLUMNS) + 'px';
    frame.style.marginTop = spare(height, 2 * ROWS) + 'px';
    screen.dataset.fontPx = fontSize.toFixed(2);
    placeCursor();
  }

  let exports = null;
  let memory = null;
  const shown = new Int16Array(CELL_BYTES).fill(-1);
  let cursorAt = 0;

  function placeCursor() {
    const row = cursorAt >> 8;
    const column = cursorAt & 0xff;
    const attr = shown[(row * COLUMNS + column) * CELL + 4];
    // The PC's cursor: two scan lines at the foot of the cell, in the
    // cell's own foreground colour, on whole device pixels.
    const px = (n) => Math.round(n / devicePixel) * devicePixel + 'px';
    cursor.dataset.row = row;
    cursor.dataset.column = column;
    cursor.className = 'f' + (attr & 15);
    cursor.style.left = px(column * cellWidth);
    cursor.style.top = px(row * cellHeight + cellHeight * 0.8);
    cursor.style.width = px(cellWidth);
    cursor.style.height = px(Math.max(devicePixel, cellHeight / 8));
  }

  function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The text of a code point or cluster cell at byte o of the cells.
  function cellText(cells, o) {
    const ch = (cells[o] | (cells[o + 1] << 8) | (cells[o + 2] << 16) | (cells[o + 3] << 24)) >>> 0;
    if ((cells[o + 5] & KIND_MASK) === CODE_POINT) {
      return String.fromCodePoint(ch);
    }
    const length = cells[o + 6] | (cells[o + 7] << 8);
    return utf8Decoder.decode(new Uint8Array(memory.buffer, imageAt + ch, length));
  }

  // A row as runs of cells of one attribute, each run one element; a
  // glyph the font draws at another width, and every character of a UTF-8
  // document beyond ASCII, an element of its own cell or two.
  function rowHtml(cells, base) {
    let html = '';
    for (let c = 0; c < COLUMNS; ) {
      const o = base + CELL * c;
      const attr = cells[o + 4];
      const kind = cells[o + 5];
      if (kind & TAIL) {
        ++c;
        continue;
      }
      if (kind & KIND_MASK) {
        const wide = kind & WIDE ? ' w2' : ' w';
        html += '<span class="' + CLASSES[attr] + wide + '">' + escapeHtml(cellText(cells, o)) + '</span>';
        ++c;
        continue;
      }
      let ch = cells[o];
      if (oddGlyph[ch]) {
        html += '<span class="' + CLASSES[attr] + ' w">' + HTML_GLYPHS[ch] + '</span>';
        ++c;
        continue;
      }
      let text = '';
      while (
        c < COLUMNS &&
        cells[base + CELL * c + 4] === attr &&
        cells[base + CELL * c + 5] === 0 &&
        !oddGlyph[(ch = cells[base + CELL * c])]
      ) {
        text += HTML_GLYPHS[ch];
        ++c;
      }
      html += '<span class="' + CLASSES[attr] + '">' + text + '</span>';
    }
    return html;
  }

  function rowMatches(cells, r, shownRow) {
    const base = r * ROW_BYTES;
    const from = shownRow * ROW_BYTES;
    for (let i = 0; i < ROW_BYTES; ++i) {
      if (cells[base + i] !== shown[from + i]) {
        return false;
      }
    }
    return true;
  }

  // A one-line scroll of the text rows (Up, Down, the wheel) moves one
  // row's element to the other end rather than rewriting 23 rows: each
  // row is a layer of its own, so the rows that only moved keep what the
  // browser drew of them, and the DOM's order stays the screen's.
  const FIRST_TEXT_ROW = 1;
  const LAST_TEXT_ROW = ROWS - 2;
  function moveScrolledRows(cells) {
    let down = true;
    let up = true;
    for (let r = FIRST_TEXT_ROW; r < LAST_TEXT_ROW && (down || up); ++r) {
      down = down && rowMatches(cells, r, r + 1);
      up = up && rowMatches(cells, r + 1, r);
    }
    const first = FIRST_TEXT_ROW * ROW_BYTES;
    const last = LAST_TEXT_ROW * ROW_BYTES;
    if (down && !rowMatches(cells, FIRST_TEXT_ROW, FIRST_TEXT_ROW)) {
      const row = rows.splice(FIRST_TEXT_ROW, 1)[0];
      screen.insertBefore(row, rows[LAST_TEXT_ROW]);
      rows.splice(LAST_TEXT_ROW, 0, row);
      shown.copyWithin(first, first + ROW_BYTES, last + ROW_BYTES);
      shown.fill(-1, last, last + ROW_BYTES);
    } else if (up && !rowMatches(cells, LAST_TEXT_ROW, LAST_TEXT_ROW)) {
      const row = rows.splice(LAST_TEXT_ROW, 1)[0];
      screen.insertBefore(row, rows[FIRST_TEXT_ROW]);
      rows.splice(FIRST_TEXT_ROW, 0, row);
      shown.copyWithin(first + ROW_BYTES, first, last);
      shown.fill(-1, first, first + ROW_BYTES);
    }
  }

  // Only the rows that changed since the last drawing are rebuilt.
  function draw() {
    const cells = new Uint8Array(memory.buffer, exports.cells(), CELL_BYTES);
    moveScrolledRows(cells);
    for (let r = 0; r < ROWS; ++r) {
      if (rowMatches(cells, r, r)) {
        continue;
      }
      const base = r * ROW_BYTES;
      shown.set(cells.subarray(base, base + ROW_BYTES), base);
      rows[r].innerHTML = rowHtml(cells, base);
      if (r === ROWS - 1) {
        // Told to screen readers when they have a moment.
        statusText.textContent = rows[r].textContent.trim();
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
      // A UTF-8 document prints as its own text.
      document.getElementById('print').textContent = utf8Document
        ? utf8Decoder.decode(all).replace(/\r\n?/g, '\n')
        : textOfBytes(all);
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

  function outputRefused(name) {
    const file = textOfBytes(cString(name)).trim();
    note.textContent =
      '\u201c' + file + '\u201d is no DOS file name, so nothing was saved: ' +
      'give 1\u20138 letters or digits and an extension of up to 3, such as MANUAL.TXT.';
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
  }

  // After Esc the last screen stays, with a word under it; every key is
  // the browser's again.
  function ended() {
    note.textContent =
      'The viewer has ended. Reload the page to read the document again.';
    for (const button of taps.querySelectorAll('button')) {
      button.disabled = true;
    }
  }

  // The page follows the viewer: drawn, told which keys are its own, and
  // the soft keyboard up while a prompt waits for text on a touch screen.
  function follow() {
    draw();
    screen.dataset.state = state;
    screen.dataset.keys = keysRead;
    if (state === 'ended') {
      ended();
      return;
    }
    const prompt = exports.prompt_open() === 1;
    screen.dataset.prompt = prompt ? 'open' : '';
    if (prompt && noKeyboard.matches) {
      typing.focus({ preventScroll: true });
    } else if (!prompt && document.activeElement === typing) {
      screen.focus({ preventScroll: true });
    }
  }

  // Resumes the viewer's key read with scan code << 8 | character, once
  // per key; the screen is drawn when all are read.
  function deliver(...keys) {
    for (const key of keys) {
      if (state !== 'waiting') {
        break;
      }
      if (note.textContent && state !== 'ended') {
        note.textContent = '';
      }
      pendingKey = key;
      screen.dataset.lastKey = (key >> 8) + ':' + (key & 0xff);
      exports.asyncify_start_rewind(exports.suspended_stack());
      state = 'resuming';
      proceed();
    }
    follow();
  }

  // The key for a character typed into a UTF-8 document's open field,
  // or 0: the character, and its code page 437 byte (web_services.h).
  function typedCharacterKey(text) {
    const c = text.codePointAt(0);
    if (!utf8Document || c < 0x80 || text.length !== String.fromCodePoint(c).length) {
      return 0;
    }
    if (exports.prompt_open() !== 1) {
      return 0;
    }
    const b = BYTE_OF.get(c);
    return ((1 << 30) | ((b === undefined ? 0 : b) << 21) | c) >>> 0;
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

  // Keys are the viewer's while the screen (or the prompt's text field)
  // has the focus; elsewhere on the page they are the page's.
  function focusHere() {
    const at = document.activeElement;
    return at === screen || at === typing || at === document.body || at === null;
  }
  // The page's own Keys help, where Tab goes from the screen.
  const help = byId('help');
  const onHelp = () => help.contains(document.activeElement);
  // The keys the help itself answers to: Tab on, Enter and Space open it.
  const HELP_KEYS = new Set(['Tab', 'Enter', ' ']);

  function onKeyDown(event) {
    if (state !== 'waiting' || event.isComposing || event.metaKey) {
      return;
    }
    const fromHelp = !focusHere();
    if ((fromHelp && (!onHelp() || HELP_KEYS.has(event.key))) || event.key === 'Dead' || event.key === 'Process') {
      return;
    }
    // In a prompt Tab is the field editor's, which passes over it: the
    // prompt keeps the focus and the rest of the entry.
    if (event.key === 'Tab' && exports.prompt_open() === 1) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    // Ctrl+C copies a selection; with none it is the viewer's C.
    const selection = window.getSelection();
    const isC = event.code === 'KeyC' || event.key === 'c' || event.key === 'C';
    if (event.ctrlKey && isC && selection && !selection.isCollapsed && selection.toString() !== '') {
      return;
    }
    const altGraph = event.getModifierState('AltGraph');
    const flags =
      (event.shiftKey ? 1 : 0) |
      (event.ctrlKey && !altGraph ? 2 : 0) |
      (event.altKey && !altGraph ? 4 : 0) |
      (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD ? 8 : 0);
    // Soft keyboards may name a key without a place on the keyboard.
    const scan = TABLES.domCodes[event.code] || TABLES.domCodes[event.key] || 0;
    const typed = flags & 6 ? 0 : typedCharacterKey(event.key);
    const key = typed || exports.key(scan, flags, typedByte(event.key)) & 0xffff;
    if (key === 0 || (fromHelp && !exports.uses(key))) {
      return;
    }
    // From the help, a key the viewer acts on brings the focus back first.
    if (fromHelp) {
      screen.focus({ preventScroll: true });
    }
    if (typed !== 0) {
      event.preventDefault();
      event.stopPropagation();
      deliver(typed);
      return;
    }
    // The keys the viewer acts on where it stands are its own; the rest
    // also go to the browser (Tab moves on, Ctrl+- zooms out), and the
    // viewer passes over them as it passes over any key it has no use for.
    if (exports.uses(key)) {
      event.preventDefault();
      event.stopPropagation();
    }
    deliver(key);
  }

  // Text typed or pasted into an open prompt, up to its first line end, as
  // the keys that type it.
  // A field lies on one row: no more characters than its 80 cells can
  // change it, so a paste of any length types at most that many.
  const MOST_TYPED = 80;
  function typeText(text) {
    const keys = [];
    for (const c of text) {
      if (c === '\n' || c === '\r' || keys.length === MOST_TYPED) {
        break;
      }
      let key = typedCharacterKey(c);
      if (key === 0) {
        const b = typedByte(c);
        key = b >= 0 ? exports.key(0, 0, b) & 0xffff : 0;
      }
      if (key !== 0) {
        keys.push(key);
      }
    }
    deliver(...keys);
  }

  function onPaste(event) {
    if (state !== 'waiting' || !focusHere() || exports.prompt_open() !== 1) {
      return;
    }
    event.preventDefault();
    typeText(event.clipboardData.getData('text/plain'));
  }

  // The soft keyboard's text, which often comes without keydowns.
  function onTyping(event) {
    if (state !== 'waiting') {
      return;
    }
    event.preventDefault();
    if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') {
      typeText(event.data || '');
    } else if (event.inputType === 'deleteContentBackward') {
      deliver(0x0e08);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      deliver(0x1c0d);
    }
  }

  // The wheel and a swipe move by lines, as Up and Down do; what is left
  // of a line is kept for the next turn.
  let linesOwed = 0;
  function scrollLines(lines) {
    if (state !== 'waiting' || exports.prompt_open() === 1) {
      return;
    }
    linesOwed += lines;
    const keys = [];
    for (; linesOwed >= 1; --linesOwed) {
      keys.push(KEY_DOWN);
    }
    for (; linesOwed <= -1; ++linesOwed) {
      keys.push(KEY_UP);
    }
    if (keys.length) {
      deliver(...keys);
    }
  }
  // The wheel and a swipe anywhere on the page move the viewer, but over
  // what scrolls by itself: the help's text and the tap bar.
  const ownScroll = (target) => target instanceof Element && target.closest('#help-text, #taps') !== null;
  function onWheel(event) {
    // Ctrl and the wheel zoom; sideways the page pans.
    if (state !== 'waiting' || event.ctrlKey || Math.abs(event.deltaX) > Math.abs(event.deltaY) || ownScroll(event.target)) {
      return;
    }
    event.preventDefault();
    const perLine = [WHEEL_PX_PER_LINE, 1, 1 / (ROWS - 2)][event.deltaMode] || WHEEL_PX_PER_LINE;
    scrollLines(event.deltaY / perLine);
  }
  let swipe = null;
  function onPointerDown(event) {
    if (event.pointerType === 'touch' && event.isPrimary && !ownScroll(event.target)) {
      swipe = { id: event.pointerId, y: event.clientY };
    }
  }
  function onPointerMove(event) {
    if (swipe && event.pointerId === swipe.id) {
      // A finger moving up brings the lines below into view.
      const moved = swipe.y - event.clientY;
      swipe.y = event.clientY;
      scrollLines(moved / cellHeight);
    }
  }
  function onPointerEnd(event) {
    if (swipe && event.pointerId === swipe.id) {
      swipe = null;
    }
  }

  function onTap(event) {
    const button = event.target.closest('button[data-key]');
    if (!button || state !== 'waiting') {
      return;
    }
    const [scan, ch] = button.dataset.key.split(':').map(Number);
    screen.focus({ preventScroll: true });
    deliver((scan << 8) | ch);
  }

  // The browser's own find searches the document's text in blocks it does
  // not show (hidden="until-found"), one a line (a run of lines in a long
  // document); before it reveals one, the viewer goes to that line as N
  // does, and the browser's highlight is left to the browser. The block is
  // hidden again once the browser is done, so that it stays findable.
  const KEY_N = 0x316e;
  const KEY_END = 0x4f00;
  const KEY_ENTER = 0x1c0d;
  const KEY_ESC = 0x011b;
  function goToFound() {
    const lineFound = found.line;
    if (lineFound < 0 || state !== 'waiting') {
      return;
    }
    const keys = exports.prompt_open() === 1 ? [KEY_ESC] : [];
    // End empties the field the prompt offers again.
    keys.push(KEY_N, KEY_END);
    for (const digit of String(lineFound + 1)) {
      keys.push(exports.key(0, 0, digit.charCodeAt(0)) & 0xffff);
    }
    keys.push(KEY_ENTER);
    found.line = -1;
    deliver(...keys);
  }
  found.go = goToFound;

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
        output_refused: outputRefused,
        output_close: outputClose,
      },
    };
    const instance = new WebAssembly.Instance(
      new WebAssembly.Module(bytesOfBase64('module')),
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
    const damage = exports.open();
    if (damage !== 0) {
      throw new DamagedDocument(textOfBytes(cString(damage)));
    }
    utf8Document = exports.utf8() === 1;
    imageAt = at;
    window.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('paste', onPaste);
    typing.addEventListener('beforeinput', onTyping);
    document.addEventListener('wheel', onWheel, { passive: false });
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('pointermove', onPointerMove);
    document.addEventListener('pointerup', onPointerEnd);
    document.addEventListener('pointercancel', onPointerEnd);
    taps.addEventListener('click', onTap);
    window.addEventListener('resize', fit);
    noKeyboard.addEventListener('change', fit);
    // While the viewer runs, closing the tab (or Ctrl+W in a prompt, which
    // the browser keeps) asks first.
    window.addEventListener('beforeunload', (event) => {
      if (state !== 'ended') {
        event.preventDefault();
        event.returnValue = '';
      }
    });
    // A click on the page's background gives the keys back to the viewer,
    // as does the window coming back to the front.
    document.addEventListener('pointerdown', (event) => {
      if ([document.body, document.documentElement, viewer, frame].includes(event.target)) {
        screen.focus({ preventScroll: true });
      }
    });
    window.addEventListener('focus', () => {
      if (document.activeElement === document.body) {
        screen.focus({ preventScroll: true });
      }
    });
    byId('text').hidden = false;
    byId('help').hidden = false;
    taps.hidden = false;
    measureFont();
    fit();
    screen.classList.add('live');
    screen.focus({ preventScroll: true });
    state = 'running';
    proceed();
    follow();
    screen.dataset.firstScreenMs = performance.now().toFixed(1);
    // A find (a text fragment in the address) that came before the viewer.
    goToFound();
  }

  start().catch((error) => {
    viewer.style.display = 'none';
    const notice = byId('notice');
    notice.style.display = 'block';
    if (error instanceof DamagedDocument) {
      notice.textContent = 'This page\'s document is damaged (' + error.message +
        '), so the viewer cannot show it. The text bound with it follows.';
    } else {
      notice.textContent += ' (' + error + ')';
    }
    byId('text').hidden = false;
    byId('text').className = '';
    showText();
    for (const element of [document.documentElement, document.body]) {
      element.style.overflow = 'auto';
      element.style.height = 'auto';
    }
  });
}

requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(docviewPage, 0)));
