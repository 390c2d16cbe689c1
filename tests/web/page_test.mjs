// SPDX-License-Identifier: MIT
// The web page in a real browser: pages that docbind --html makes from the
// scenario table's documents, played key by key in the system's Chromium
// and compared, cell for cell and colour for colour, with the frames the
// native core showed for the same keys (tests/scenarios). Then what only a
// page has: nothing fetched, the grid scaled to the window, focus kept,
// the printers' print dialog.
//
//   node page_test.mjs --docbind PATH --frames frames.jsonl
//       --keyboard keyboard.json --root SOURCE_DIR --work DIR
//       --modules DIR_WITH_NODE_MODULES [--only scenarios|page]
//
// Exit status 0 passed, 1 failed, 77 skipped (no Chromium here).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium } from './chromium.mjs';

const SKIP = 77;
const ROWS = 25;
const COLUMNS = 80;

function commandLine() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) {
      throw new Error('usage: see the top of page_test.mjs');
    }
    o[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['docbind', 'frames', 'keyboard', 'root', 'work', 'modules']) {
    if (!o[name]) {
      throw new Error('missing --' + name);
    }
  }
  return o;
}

const failures = [];
function check(condition, message) {
  if (!condition) {
    failures.push(message);
  }
  return condition;
}

// A keyboard press that gives [scan, ch] on a US keyboard, from the key
// table's rows; null for keys that no keyboard gives (the table has some).
function pressFor(keyboard, scan, ch) {
  const codeOf = (s) => {
    const found = keyboard.domCodes.find(
      ([code, codeScan]) => codeScan === s && !code.startsWith('Numpad')
    );
    return found ? found[0] : null;
  };
  if (scan === 0 && ch === 0) {
    return null;
  }
  for (const [rowScan, plain, shift, ctrl, alt] of keyboard.keyTable) {
    const columns = [[plain, ''], [shift, 'Shift+'], [ctrl, 'Control+'], [alt, 'Alt+']];
    for (const [key, modifier] of columns) {
      if (key[0] === scan && key[1] === ch && codeOf(rowScan)) {
        return modifier + codeOf(rowScan);
      }
    }
  }
  return null;
}

// What the page shows: each row's text, each cell's colours as a PC
// attribute through the palette (-1 for a colour outside it), the cursor.
// A row is runs of cells of one colour, one element each.
async function shownScreen(page, keyboard) {
  const palette = keyboard.palette.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);
  return page.evaluate((colours) => {
    const rows = [];
    const attrs = [];
    for (const row of document.querySelectorAll('#screen .row')) {
      const cells = [];
      for (const run of row.children) {
        const style = getComputedStyle(run);
        const attr = colours.indexOf(style.color) | (colours.indexOf(style.backgroundColor) << 4);
        for (let n = [...run.textContent].length; n > 0; --n) {
          cells.push(attr);
        }
      }
      rows.push(row.textContent);
      attrs.push(cells);
    }
    const cursor = document.getElementById('cursor');
    return {
      rows,
      attrs,
      cursor: [Number(cursor.dataset.row), Number(cursor.dataset.column)],
    };
  }, palette);
}

// The differences between a native frame and the page, a few at most.
function compareFrame(keyboard, frame, shown) {
  const problems = [];
  if (shown.rows.length !== ROWS || shown.attrs.some((a) => a.length !== COLUMNS)) {
    return [`the page shows ${shown.rows.length} rows of ${shown.attrs.map((a) => a.length)}`];
  }
  for (let r = 0; r < ROWS && problems.length < 6; ++r) {
    let expectedText = '';
    for (let c = 0; c < COLUMNS; ++c) {
      const ch = parseInt(frame.rows[r].substr(2 * c, 2), 16);
      const attr = parseInt(frame.attrs[r].substr(2 * c, 2), 16);
      expectedText += String.fromCodePoint(keyboard.glyphs[ch]);
      if (shown.attrs[r][c] !== attr && problems.length < 6) {
        problems.push(
          `row ${r} column ${c}: attribute ${attr.toString(16)} shown as ${shown.attrs[r][c].toString(16)}`
        );
      }
    }
    if (expectedText !== shown.rows[r]) {
      problems.push(`row ${r}: expected |${expectedText}|\n${' '.repeat(9)}shown    |${shown.rows[r]}|`);
    }
  }
  if (shown.cursor[0] !== frame.cursor[0] || shown.cursor[1] !== frame.cursor[1]) {
    problems.push(`cursor at ${shown.cursor} instead of ${frame.cursor}`);
  }
  return problems;
}

function keyName(key) {
  return key[0].toString(16).padStart(2, '0') + ':' + key[1].toString(16).padStart(2, '0');
}

class Pages {
  constructor(o, keyboard) {
    this.o = o;
    this.keyboard = keyboard;
    this.files = new Map();
  }

  // One page per document, bound as the table binds it (--raw where it
  // says so).
  fileFor(run) {
    const name = run.document + (run.program ? '.program' : '.html');
    if (!this.files.has(name)) {
      const output = path.join(this.o.work, name);
      execFileSync(this.o.docbind, [
        ...(run.program ? [] : ['--html']), ...(run.raw ? ['--raw'] : []), '--title', run.title,
        path.join(this.o.root, run.text), '-o', output,
      ]);
      this.files.set(name, output);
    }
    return this.files.get(name);
  }

  async open(browser, run, viewport = { width: 1280, height: 800 }, contextOptions = {}, fragment = '') {
    const context = await browser.newContext({ viewport, acceptDownloads: true, ...contextOptions });
    const page = await context.newPage();
    const seen = { requests: [], errors: [], downloads: [], printed: [] };
    page.on('request', (r) => seen.requests.push(r.url()));
    page.on('pageerror', (e) => seen.errors.push(e.message));
    page.on('console', (m) => m.type() === 'error' && seen.errors.push(m.text()));
    page.on('download', (d) => seen.downloads.push(d));
    // The print dialog would hold a headless browser; note what it was
    // asked to print instead.
    await page.exposeFunction('docviewTestPrinted', (text) => seen.printed.push(text));
    await context.addInitScript(() => {
      window.print = () => window.docviewTestPrinted(document.getElementById('print').textContent);
    });
    await page.goto(pathToFileURL(this.fileFor(run)).href + fragment);
    await page.waitForFunction(
      () => document.getElementById('screen').dataset.state === 'waiting'
    );
    // After the page's own listener: was each key kept from the browser?
    // (Modifier keys alone are no keys to the viewer.)
    await page.evaluate(() => {
      window.docviewTestPrevented = [];
      window.addEventListener(
        'keydown',
        (e) => {
          if (!['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) {
            window.docviewTestPrevented.push(e.defaultPrevented);
          }
        },
        true
      );
    });
    return { context, page, seen };
  }

  // Plays one key and waits until the viewer waits again or has ended.
  async play(page, key, index) {
    const press = pressFor(this.keyboard, key[0], key[1]);
    if (press) {
      await page.keyboard.press(press);
    } else {
      const taken = await page.evaluate(([s, c]) => window.docviewKey(s, c), key);
      check(taken, `key ${index} (${keyName(key)}) was not taken`);
    }
    await page.waitForFunction(
      (n) => {
        const d = document.getElementById('screen').dataset;
        return d.state === 'ended' || (d.state === 'waiting' && Number(d.keys) === n);
      },
      index + 1,
      { timeout: 10000 }
    );
    const got = await page.evaluate(() => document.getElementById('screen').dataset.lastKey);
    check(
      got === `${key[0]}:${key[1]}`,
      `key ${index}: ${press || 'injected'} reached the viewer as ${got}, not ${key[0]}:${key[1]}`
    );
    return press;
  }
}

async function playScenario(browser, pages, run) {
  const { context, page, seen } = await pages.open(browser, run);
  const before = failures.length;
  let injected = 0;
  let problems = compareFrame(pages.keyboard, run.frames[0], await shownScreen(page, pages.keyboard));
  check(problems.length === 0, `${run.scenario}: the first screen differs:\n  ${problems.join('\n  ')}`);
  // The first frame that differs ends the run: the rest would only repeat it.
  for (let i = 0; i < run.keys.length && problems.length === 0; ++i) {
    const press = await pages.play(page, run.keys[i], i);
    injected += press ? 0 : 1;
    problems = compareFrame(pages.keyboard, run.frames[i + 1], await shownScreen(page, pages.keyboard));
    check(
      problems.length === 0,
      `${run.scenario}: after key ${i} (${keyName(run.keys[i])}, ${press || 'injected'}):\n  ${problems.join('\n  ')}`
    );
  }
  const state = await page.evaluate(() => document.getElementById('screen').dataset.state);
  check(
    state === (run.end === 'quit' ? 'ended' : 'waiting'),
    `${run.scenario}: the viewer is ${state} after its keys; the native run ended ${run.end}`
  );
  // A key that changed the screen was the viewer's, kept from the browser.
  const prevented = await page.evaluate(() => window.docviewTestPrevented);
  check(prevented.length === run.keys.length - injected, `${run.scenario}: ${prevented.length} keydowns seen`);
  let p = 0;
  for (let i = 0; i < run.keys.length; ++i) {
    if (!pressFor(pages.keyboard, run.keys[i][0], run.keys[i][1])) {
      continue;
    }
    const screenOf = (f) => JSON.stringify([f.rows, f.attrs, f.cursor]);
    const changed = screenOf(run.frames[i]) !== screenOf(run.frames[i + 1]);
    check(!changed || prevented[p], `${run.scenario}: key ${i} changed the screen but the browser had it too`);
    ++p;
  }

  // Every file Print wrote is a download with exactly those bytes.
  const expected = Object.entries(run.files);
  const deadline = Date.now() + 10000;
  while (seen.downloads.length < expected.length && Date.now() < deadline) {
    await page.waitForTimeout(50);
  }
  const downloaded = new Map();
  for (const d of seen.downloads) {
    downloaded.set(d.suggestedFilename(), fs.readFileSync(await d.path()).toString('hex'));
  }
  check(
    JSON.stringify([...downloaded.keys()].sort()) === JSON.stringify(expected.map(([n]) => n).sort()),
    `${run.scenario}: downloads ${[...downloaded.keys()]} instead of ${expected.map(([n]) => n)}`
  );
  for (const [name, hex] of expected) {
    check(downloaded.get(name) === hex, `${run.scenario}: download ${name} differs from the file written natively`);
  }
  check(seen.errors.length === 0, `${run.scenario}: page errors: ${seen.errors}`);
  await context.close();
  console.log(
    `${failures.length === before ? 'ok  ' : 'FAIL'} ${run.scenario}: ${run.keys.length} keys` +
      ` (${injected} no keyboard gives, fed to the page), ${run.frames.length} frames,` +
      ` ${expected.length} downloads`
  );
}

// What only the page has, on the manual's page.
async function checkPage(browser, pages, runs) {
  const moves = runs.find((r) => r.scenario === 'manual-moves');
  const print = runs.find((r) => Object.keys(r.files).length > 0 && r.document === moves.document);
  const before = failures.length;

  // Nothing outside the file itself is fetched.
  let { context, page, seen } = await pages.open(browser, moves);
  const pageUrl = page.url();
  check(
    seen.requests.every((u) => u === pageUrl),
    'the page fetched more than itself: ' + seen.requests.filter((u) => u !== pageUrl)
  );

  // The grid stays 80x25 and fills the window's width or height, with the
  // line under it; where cells of 6 px do not fit, the viewer pans.
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 700, height: 420 },
    { width: 480, height: 900 },
    { width: 440, height: 900 },
    { width: 600, height: 900 },
  ]) {
    await page.setViewportSize(viewport);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    const box = await page.evaluate(() => {
      const rows = document.querySelectorAll('#screen .row');
      const r = document.getElementById('screen').getBoundingClientRect();
      const viewer = document.getElementById('viewer');
      return {
        rows: rows.length,
        columns: [...rows].map((row) => [...row.textContent].length),
        left: r.left, top: r.top, width: r.width, height: r.height,
        foot: document.getElementById('foot').getBoundingClientRect().height,
        font: parseFloat(getComputedStyle(document.getElementById('screen')).fontSize),
        pans: viewer.scrollWidth > viewer.clientWidth,
      };
    });
    const where = `at ${viewport.width}x${viewport.height}`;
    check(box.rows === ROWS && box.columns.every((n) => n === COLUMNS), `${where}: not 80x25`);
    check(box.width / COLUMNS >= 6 - 0.01, `${where}: cells of ${box.width / COLUMNS} px`);
    // It fits the width where cells of 6 px do, and pans only below that.
    check(box.pans === viewport.width < 6 * COLUMNS, `${where}: pans ${box.pans}, the grid ${JSON.stringify(box)}`);
    if (box.pans) {
      check(box.left === 0 && box.width > viewport.width, `${where}: pans, but the grid ${JSON.stringify(box)} fits`);
      continue;
    }
    check(
      box.left >= 0 && box.top >= 0 &&
        box.left + box.width <= viewport.width + 0.5 &&
        box.top + box.height + box.foot <= viewport.height + 0.5,
      `${where}: the grid ${JSON.stringify(box)} leaves the window`
    );
    check(
      box.width > viewport.width - COLUMNS || box.height + box.foot > viewport.height - 2 * ROWS,
      `${where}: the grid ${box.width}x${box.height} does not fill the window`
    );
  }

  // Keys still reach the viewer after a click elsewhere on the page.
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.mouse.click(2, 2);
  await pages.play(page, moves.keys[0], 0);
  const problems = compareFrame(pages.keyboard, moves.frames[1], await shownScreen(page, pages.keyboard));
  check(problems.length === 0, 'after a click and a key:\n  ' + problems.join('\n  '));
  await context.close();

  // LPT1 and LPT2 open the print dialog on the document's text, glyphs and
  // line ends as on paper.
  const bytes = Buffer.from(Object.values(print.files)[0], 'hex');
  let text = '';
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0x0d && bytes[i + 1] === 0x0a) {
      text += '\n';
      ++i;
    } else {
      text += String.fromCodePoint(pages.keyboard.glyphs[bytes[i]]);
    }
  }
  for (const device of ['LPT1', 'lpt2:', 'PRN']) {
    ({ context, page, seen } = await pages.open(browser, moves));
    await page.keyboard.press('KeyT');
    await page.keyboard.type(device);
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      (n) => document.getElementById('screen').dataset.keys === String(n),
      device.length + 2
    );
    const deadline = Date.now() + 5000;
    while (seen.printed.length === 0 && Date.now() < deadline) {
      await page.waitForTimeout(50);
    }
    check(seen.printed.length === 1, `${device}: the print dialog opened ${seen.printed.length} times`);
    check(seen.printed[0] === text, `${device}: the print dialog's text is not the document's`);
    check(seen.downloads.length === 0, `${device}: a printer became a download`);
    const problems2 = compareFrame(pages.keyboard, moves.frames[0], await shownScreen(page, pages.keyboard));
    check(problems2.length === 0, `${device}: the screen after printing:\n  ` + problems2.join('\n  '));
    await context.close();
  }
  console.log(`${failures.length === before ? 'ok  ' : 'FAIL'} the page: nothing fetched, scaling, focus, print dialog`);
}

// A screenshot's pixels, from the PNG that Chromium writes (8-bit RGB or
// RGBA, not interlaced).
function pngPixels(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) {
        throw new Error('a PNG this reader does not know');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      const paeth = () => {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      const predicted = [0, a, b, (a + b) >> 1, paeth()][filter];
      out[y * stride + x] = (v + predicted) & 0xff;
    }
  }
  return { width, height, at: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

const rowText = (page, r) =>
  page.evaluate((n) => document.querySelectorAll('#screen .row')[n].textContent, r);
const keysRead = (page) => page.evaluate(() => Number(document.getElementById('screen').dataset.keys));
const lastPrevented = (page) => page.evaluate(() => window.docviewTestPrevented.at(-1));
const glyphText = (keyboard, hex) =>
  hex.match(/../g).map((b) => String.fromCodePoint(keyboard.glyphs[parseInt(b, 16)])).join('');
const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));

// Where cell (row, column) is on the page, its centre, in CSS pixels.
async function cellCentre(page, row, column) {
  return page.evaluate(
    ([r, c]) => {
      const box = document.querySelectorAll('#screen .row')[r].getBoundingClientRect();
      return { x: box.left + ((c + 0.5) * box.width) / 80, y: box.top + box.height / 2, height: box.height };
    },
    [row, column]
  );
}

// What a page does beyond the viewer's keys, case by case, on the manual
// (and, for the seams, on a page of plain coloured cells).
async function checkPageCases(browser, pages, runs, o) {
  const moves = runs.find((r) => r.scenario === 'manual-moves');
  const keyboard = pages.keyboard;
  const firstRows = moves.frames[0].rows.map((hex) => glyphText(keyboard, hex));
  const rowOf = (n) => `Row=${String(n).padStart(4, '0')}`;

  // Blank cells in one background over several rows, in runs that differ
  // only in their foreground: nothing but that background may show.
  const seams = path.join(o.work, 'seams.txt');
  fs.writeFileSync(seams, Array.from({ length: 6 }, () => '~1F' + ' '.repeat(20) + '~1E' + ' '.repeat(20) + '\n').join(''));
  const seamRun = { document: 'seams', text: path.relative(o.root, seams), raw: false, title: 'Seams' };
  // Line 40 of 60 holds "abc".
  const findText = path.join(o.work, 'find.txt');
  fs.writeFileSync(findText, Array.from({ length: 60 }, (_, i) => (i === 39 ? 'here is abc' : `line ${i + 1}`) + '\n').join(''));
  const findRun = { document: 'find', text: path.relative(o.root, findText), raw: false, title: 'Find' };

  const cases = [
    ['the wheel scrolls by lines, as Down and Up do', {}, async (page) => {
      const at = await cellCentre(page, 10, 40);
      await page.mouse.move(at.x, at.y);
      await page.mouse.wheel(0, 100);
      await settle(page);
      check((await rowText(page, 24)).includes(rowOf(4)), `a notch down: ${await rowText(page, 24)}`);
      check((await rowText(page, 1)) === firstRows[4], 'a notch down: row 1 is not line 4');
      // Screen readers hear the status row when they have a moment.
      const told = await page.evaluate(() => {
        const live = document.querySelector('[aria-live=polite]');
        return live && live.textContent;
      });
      check(told && told.includes(rowOf(4)), `the polite live region says |${told}|`);
      await page.mouse.wheel(0, -200);
      await settle(page);
      check((await rowText(page, 24)).includes(rowOf(1)), `two notches up: ${await rowText(page, 24)}`);
    }],
    ['a swipe scrolls by lines', { hasTouch: true }, async (page) => {
      const at = await cellCentre(page, 20, 40);
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, y) => cdp.send('Input.dispatchTouchEvent', {
        type, touchPoints: type === 'touchEnd' ? [] : [{ x: at.x, y }],
      });
      await touch('touchStart', at.y);
      for (let k = 1; k <= 11; ++k) {
        await touch('touchMove', at.y - (k * at.height) / 2);
      }
      await touch('touchEnd');
      await settle(page);
      check((await rowText(page, 24)).includes(rowOf(6)), `a swipe up of 5.5 lines: ${await rowText(page, 24)}`);
    }],
    ['a row selected with the mouse is copied, and Ctrl+C without one is C', {}, async (page) => {
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      const from = await cellCentre(page, 12, 0);
      const to = await cellCentre(page, 12, 79);
      const width = (to.x - from.x) / 79;
      await page.mouse.move(from.x - width / 2 + 1, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x + width / 2 - 1, to.y, { steps: 5 });
      await page.mouse.up();
      const keys = await keysRead(page);
      await page.keyboard.press('Control+KeyC');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      check(copied === firstRows[12], `copied |${copied}| for |${firstRows[12]}|`);
      check((await keysRead(page)) === keys, 'Ctrl+C with a selection reached the viewer');
      await page.evaluate(() => window.getSelection().removeAllRanges());
      await page.keyboard.press('Control+KeyC');
      check(
        (await page.evaluate(() => document.getElementById('screen').dataset.lastKey)) === '46:3',
        'Ctrl+C without a selection is not the viewer\'s C'
      );
    }],
    ['paste types into an open prompt, up to the line end', {}, async (page) => {
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      await page.evaluate(() => navigator.clipboard.writeText('printing\nnot this'));
      await page.keyboard.press('Control+KeyV');
      check((await rowText(page, 24)).includes(rowOf(1)), 'a paste with no prompt open did something');
      await page.keyboard.press('KeyF');
      await page.keyboard.press('Control+KeyV');
      const status = await rowText(page, 24);
      check(status.includes('printing') && !status.includes('not this'), `the prompt after a paste: |${status}|`);
      await page.keyboard.press('Enter');
      const found = await rowText(page, 24);
      check(!found.includes(rowOf(1)), `the pasted word was not found: ${found}`);
    }],
    ['a paste of 300,000 characters types what the field holds', {}, async (page) => {
      await page.keyboard.press('KeyF');
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/plain', 'ab' + 'x'.repeat(300000));
        document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
      });
      await settle(page);
      const status = await rowText(page, 24);
      check(status.includes('abxxxxxxxx'), `the prompt after a long paste: |${status}|`);
    }],
    ['innerText gives the screen\'s lines', {}, async (page) => {
      const lines = (await page.evaluate(() => document.getElementById('screen').innerText)).split('\n');
      check(
        JSON.stringify(lines.slice(0, ROWS)) === JSON.stringify(firstRows),
        `innerText:\n${lines.slice(0, 4).join('\n')}`
      );
    }],
    ['the whole document is in the page as text, for the browser\'s find', {}, async (page) => {
      const text = await page.evaluate(() => document.getElementById('text').textContent);
      const expected = execFileSync(pages.fileFor({ ...moves, program: true }), [], {
        env: { ...process.env, LC_ALL: 'C.UTF-8' },
      }).toString('utf8');
      check(text.trim() === expected.trim(), 'the page\'s text is not the document as plain text');
      // A line far below the first screen.
      const far = expected.split('\n').find((l, i) => i > 300 && l.trim().length > 20).trim();
      check(await page.evaluate((t) => window.find(t), far), `the browser's find does not find |${far}|`);
    }],
    ['Ctrl+= and Ctrl+- are the browser\'s zoom, but Ctrl+- types in a prompt', {}, async (page) => {
      for (const press of ['Control+Equal', 'Control+Minus']) {
        await page.keyboard.press(press);
        check(!(await lastPrevented(page)), `${press} was kept from the browser`);
      }
      check((await rowText(page, 1)) === firstRows[1], 'a zoom key moved the viewer');
      await page.keyboard.press('KeyF');
      await page.keyboard.press('Control+Minus');
      check(await lastPrevented(page), 'Ctrl+- in a prompt went to the browser');
      check((await rowText(page, 24)).includes('\u25bc'), `Ctrl+- did not type its character: ${await rowText(page, 24)}`);
    }],
    ['in a prompt Tab is the field editor\'s: F, Tab, abc, Enter finds abc', { run: findRun }, async (page) => {
      await page.keyboard.press('KeyF');
      await page.keyboard.press('Tab');
      check(await page.evaluate(() => document.activeElement.id === 'screen'), 'Tab in the prompt took the focus away');
      check(await lastPrevented(page), 'Tab in the prompt went to the browser');
      await page.keyboard.type('abc');
      await page.keyboard.press('Enter');
      check((await rowText(page, 24)).includes(rowOf(40)), `F, Tab, abc, Enter: ${await rowText(page, 24)}`);
      check((await rowText(page, 1)).includes('abc'), `the line found: ${await rowText(page, 1)}`);
    }],
    ['Tab goes to the Keys help, a viewer key comes back and acts, Shift+Tab returns', {}, async (page) => {
      const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      await page.keyboard.press('Tab');
      check((await focused()) === 'SUMMARY', `Tab took the focus to ${await focused()}, not the Keys help`);
      check(!(await lastPrevented(page)), 'the page kept Tab from the browser');
      await page.keyboard.press('ArrowRight');
      check((await focused()) === 'screen', `Right on the help left the focus on ${await focused()}`);
      check((await rowText(page, 24)).includes('Col=021'), `Right from the help did not shift: ${await rowText(page, 24)}`);
      // Keys the help answers to stay the help's.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      check(await page.evaluate(() => document.getElementById('help').open), 'Enter on the help did not open it');
      check((await rowText(page, 24)).includes('Col=021'), 'Enter on the help reached the viewer');
      await page.keyboard.press('Shift+Tab');
      check((await focused()) === 'screen', `Shift+Tab went to ${await focused()}`);
      await page.keyboard.press('ArrowDown');
      check((await rowText(page, 24)).includes(rowOf(2)), 'after Shift+Tab Down did not reach the viewer');
      await page.keyboard.press('Tab');
      const at = await cellCentre(page, 5, 5);
      await page.mouse.click(at.x, at.y);
      check((await focused()) === 'screen', 'a click on the screen did not take the focus');
    }],
    ['the screen shows a focus ring with the keys, and is dimmed without them', {}, async (page) => {
      const look = () => page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('screen'));
        return { outline: style.outlineStyle, width: parseFloat(style.outlineWidth), filter: style.filter };
      });
      const focused = await look();
      check(focused.outline !== 'none' && focused.width >= 2 && focused.filter === 'none', `with the focus: ${JSON.stringify(focused)}`);
      await page.keyboard.press('Tab');
      const away = await look();
      check(away.outline === 'none' && away.filter.includes('brightness'), `without the focus: ${JSON.stringify(away)}`);
    }],
    ['the browser\'s find on a word from line 500 brings line 500 to the screen', { fragment: '' }, async (page) => {
      const plain = execFileSync(pages.fileFor({ ...moves, program: true }), [], {
        env: { ...process.env, LC_ALL: 'C.UTF-8' },
      }).toString('utf8').split('\n');
      // A word that only line 500 (or the first line after it with one)
      // has, in any case, as a text fragment matches; the title and the
      // status row are text of the page too.
      const count = new Map();
      const title = await rowText(page, 0);
      for (const line of [...plain, title, await rowText(page, 24)]) {
        for (const w of line.match(/[A-Za-z]{6,}/g) || []) {
          count.set(w.toLowerCase(), (count.get(w.toLowerCase()) || 0) + 1);
        }
      }
      let line = 499;
      let word = null;
      for (; line < plain.length && !word; ++line) {
        word = (plain[line].match(/[A-Za-z]{6,}/g) || []).find((w) => count.get(w.toLowerCase()) === 1) || null;
      }
      --line;
      check(word !== null && line < 520, `no word of its own on line 500 or soon after (line ${line + 1})`);
      const fragmentPage = await page.context().newPage();
      await fragmentPage.goto(page.url() + '#:~:text=' + encodeURIComponent(word));
      await fragmentPage.waitForFunction(
        (want) => document.querySelectorAll('#screen .row')[24].textContent.includes(want),
        rowOf(line + 1), { timeout: 10000 }
      ).catch(() => {});
      const status = await rowText(fragmentPage, 24);
      check(status.includes(rowOf(line + 1)), `#:~:text=${word} (line ${line + 1}): ${status}`);
      check((await rowText(fragmentPage, 1)) === plain[line].slice(0, 80).padEnd(80).slice(0, 80) ||
        (await rowText(fragmentPage, 1)).trimEnd() === plain[line].slice(0, 80).trimEnd(),
        `row 1 is not line ${line + 1}: |${await rowText(fragmentPage, 1)}|`);
      await fragmentPage.close();
    }],
    ['the wheel beside the grid scrolls', {}, async (page) => {
      const grid = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().left);
      check(grid >= 10, `no room beside the grid (${grid})`);
      await page.mouse.move(grid / 2, 400);
      await page.mouse.wheel(0, 100);
      await settle(page);
      check((await rowText(page, 24)).includes(rowOf(4)), `a notch beside the grid: ${await rowText(page, 24)}`);
    }],
    ['a swipe below the grid scrolls', {
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    }, async (page) => {
      const grid = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().bottom);
      const x = 100;
      const y = Math.round(grid + 200);
      check(y < 844 - 120, `no room below the grid (${grid})`);
      const height = (await cellCentre(page, 1, 1)).height;
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, ty) => cdp.send('Input.dispatchTouchEvent', {
        type, touchPoints: type === 'touchEnd' ? [] : [{ x, y: ty }],
      });
      await touch('touchStart', y);
      for (let k = 1; k <= 6; ++k) {
        await touch('touchMove', y - k * height);
      }
      await touch('touchEnd');
      await settle(page);
      check((await rowText(page, 24)).includes(rowOf(7)), `a swipe up of 6 lines below the grid: ${await rowText(page, 24)}`);
    }],
    ['axe-core finds no violation', {}, async (page) => {
      await page.addScriptTag({ path: path.join(o.modules, 'node_modules', 'axe-core', 'axe.min.js') });
      const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map(
        (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`
      ));
      check(violations.length === 0, `axe-core: ${violations.join('; ')}`);
    }],
    ['after Esc the screen stays with a word under it, and keys are the browser\'s', {}, async (page) => {
      const guard = () => page.evaluate(() => {
        const e = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(e);
        return e.defaultPrevented;
      });
      check(await guard(), 'no guard before closing while the viewer runs');
      await page.keyboard.press('Escape');
      const note = await page.evaluate(() => document.getElementById('note').textContent);
      check(/ended/.test(note) && /[Rr]eload/.test(note), `the line under the screen says |${note}|`);
      for (let r = 0; r < ROWS - 1; ++r) {
        check((await rowText(page, r)) === firstRows[r], `row ${r} changed at Esc`);
      }
      await page.keyboard.press('ArrowDown');
      check(!(await lastPrevented(page)), 'a key after Esc was kept from the browser');
      check(!(await guard()), 'the page still asks before closing after Esc');
    }],
    ['a name that is no DOS name gets a word, and no download', {}, async (page, seen) => {
      await page.keyboard.press('KeyT');
      await page.keyboard.type('documentation.txt');
      await page.keyboard.press('Enter');
      const note = await page.evaluate(() => document.getElementById('note').textContent);
      check(note.includes('documentation.txt') && note.includes('DOS'), `after T documentation.txt: |${note}|`);
      await page.waitForTimeout(200);
      check(seen.downloads.length === 0, 'a download for a name DOS refuses');
      await page.keyboard.press('ArrowDown');
      check((await page.evaluate(() => document.getElementById('note').textContent)) === '', 'the word stays after the next key');
    }],
    ['a phone: 390x844, cells of 6 px at least, the page pans, the tap bar', {
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    }, async (page) => {
      const shape = await page.evaluate(() => {
        const viewer = document.getElementById('viewer');
        return {
          cell: document.getElementById('screen').getBoundingClientRect().width / 80,
          width: window.innerWidth,
          pans: viewer.scrollWidth > viewer.clientWidth,
          taps: [...document.querySelectorAll('#taps button')].filter((b) => b.offsetHeight > 0).length,
        };
      });
      check(shape.cell >= 6 - 0.01 && shape.width === 390 && shape.pans && shape.taps === 19, `on a phone: ${JSON.stringify(shape)}`);
      await page.tap('#taps button[aria-label=Down]');
      check((await rowText(page, 24)).includes(rowOf(2)), 'the tap bar\'s Down');
      await page.tap('#taps button:text("Find")');
      check(await page.evaluate(() => document.activeElement.id === 'typing'), 'Find gives no text field for the soft keyboard');
      await page.keyboard.insertText('binding');
      check((await rowText(page, 24)).includes('binding'), `soft keyboard text: ${await rowText(page, 24)}`);
    }],
    ['a desktop shows no tap bar', {}, async (page) => {
      check(await page.evaluate(() => document.getElementById('taps').offsetHeight === 0), 'a tap bar with a mouse');
    }],
  ];
  for (const scale of [1, 1.25, 1.5, 1.75, 2]) {
    cases.push([`no seam between cells of one colour at ${scale * 100} %`, { run: seamRun, deviceScaleFactor: scale }, async (page) => {
      const box = await page.evaluate(() => {
        const rows = document.querySelectorAll('#screen .row');
        const first = rows[1].getBoundingClientRect();
        const last = rows[5].getBoundingClientRect();
        return { left: first.left, top: first.top, right: first.left + (40 * first.width) / 80, bottom: last.bottom };
      });
      const shot = pngPixels(await page.screenshot({ scale: 'device' }));
      const blue = keyboard.palette[1];
      // One device pixel in from the area's edge, every pixel of it. Layout
      // places boxes in 64ths of a CSS pixel, so at 125 % an edge may fall a
      // hair off a device pixel and blend a level or two; a seam is dozens.
      let wrong = null;
      for (let y = Math.ceil(box.top * scale) + 1; y < Math.floor(box.bottom * scale) - 1 && !wrong; ++y) {
        for (let x = Math.ceil(box.left * scale) + 1; x < Math.floor(box.right * scale) - 1; ++x) {
          const px = shot.at(x, y);
          if (px.some((v, i) => Math.abs(v - blue[i]) > 2)) {
            wrong = { x, y, px };
            break;
          }
        }
      }
      check(!wrong, `at ${scale * 100} %: ${JSON.stringify(wrong)} in a blue area ${JSON.stringify(box)}`);
    }]);
  }

  for (const [name, caseOptions, body] of cases) {
    const before = failures.length;
    const { run = moves, viewport, fragment, ...contextOptions } = caseOptions;
    const { context, page, seen } = await pages.open(browser, run, viewport, contextOptions, fragment);
    try {
      await body(page, seen);
    } catch (error) {
      check(false, `${name}: ${error.message}`);
    }
    check(seen.errors.length === 0, `${name}: page errors: ${seen.errors}`);
    await context.close();
    console.log(`${failures.length === before ? 'ok  ' : 'FAIL'} ${name}`);
  }
}

// A page whose wide image is damaged, in each of the ways the terminal's
// test damages one (tests/e2e/image_damage.py): the page says so in its
// notice and runs nothing, with no trap or other error.
async function checkDamagedPages(browser, o) {
  const before = failures.length;
  const text = path.join(o.work, 'wide-damage.txt');
  fs.writeFileSync(text, Array.from({ length: 20000 }, (_, n) => `line ${n} of a document too long for 64 KB\n`).join(''));
  const page = path.join(o.work, 'wide-damage.html');
  execFileSync(o.docbind, ['--html', text, '-o', page]);
  const damaged = execFileSync('python3', [
    path.join(o.root, 'tests', 'e2e', 'image_damage.py'), 'page', page, path.join(o.work, 'damaged'),
  ], { encoding: 'utf8' }).split('\n').filter((line) => line);
  check(damaged.length === 10, `${damaged.length} damaged pages, not 10`);
  for (const file of [page, ...damaged]) {
    const name = path.basename(file);
    const context = await browser.newContext();
    const tab = await context.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    tab.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    await tab.goto(pathToFileURL(file).href);
    const shown = await tab.waitForFunction(() => {
      const state = document.getElementById('screen').dataset.state;
      const notice = document.getElementById('notice');
      if (state === 'waiting') {
        return 'running';
      }
      return getComputedStyle(notice).display === 'block' && notice.textContent;
    }, null, { timeout: 20000 }).then((handle) => handle.jsonValue(), (e) => 'nothing: ' + e.message);
    if (file === page) {
      check(shown === 'running', `${name}: the intact page does not run (${shown})`);
    } else {
      check(/document is damaged \(its .*\)/.test(shown), `${name}: the notice says |${shown}|`);
    }
    check(errors.length === 0, `${name}: page errors: ${errors}`);
    await context.close();
  }
  console.log(`${failures.length === before ? 'ok  ' : 'FAIL'} a damaged wide image: the notice says so, nothing traps`);
}

async function main() {
  const o = commandLine();
  const chromium = findChromium();
  if (!chromium) {
    console.log(
      'SKIP: no Chromium to test the page in (none on PATH as chromium, ' +
        'chromium-browser or google-chrome, and DOCVIEW_CHROMIUM is not set); ' +
        'scripts/install-deps.sh --test installs Debian\'s chromium'
    );
    return SKIP;
  }
  const require = createRequire(path.join(path.resolve(o.modules), 'package.json'));
  const { chromium: driver } = require('playwright-core');
  const keyboard = JSON.parse(fs.readFileSync(o.keyboard, 'utf8'));
  const runs = fs
    .readFileSync(o.frames, 'utf8')
    .split('\n')
    .filter((line) => line.trim())
    .map((line) => JSON.parse(line));
  fs.mkdirSync(o.work, { recursive: true });
  const pages = new Pages(o, keyboard);
  const browser = await driver.launch({
    executablePath: chromium,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-sync',
      '--disable-background-networking', '--disable-component-update',
    ],
  });
  try {
    if (o.only !== 'page') {
      for (const run of runs) {
        await playScenario(browser, pages, run);
      }
    }
    if (o.only !== 'scenarios') {
      await checkPage(browser, pages, runs);
      await checkPageCases(browser, pages, runs, o);
      await checkDamagedPages(browser, o);
    }
  } finally {
    await browser.close();
  }
  for (const f of failures) {
    console.log('FAIL: ' + f);
  }
  return failures.length === 0 ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.log('FAIL: ' + (error.stack || error));
    process.exit(1);
  }
);
