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
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium } from './chromium.mjs';

const SKIP = 77;
const ROWS = 25;
const COLUMNS = 80;

function options() {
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
async function shownScreen(page, keyboard) {
  const palette = keyboard.palette.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);
  return page.evaluate((colours) => {
    const rows = [];
    const attrs = [];
    for (const row of document.querySelectorAll('#screen .row')) {
      let text = '';
      const cells = [];
      for (const span of row.children) {
        const style = getComputedStyle(span);
        text += span.textContent;
        cells.push(colours.indexOf(style.color) | (colours.indexOf(style.backgroundColor) << 4));
      }
      rows.push(text);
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
    const name = run.document + '.html';
    if (!this.files.has(name)) {
      const output = path.join(this.o.work, name);
      execFileSync(this.o.docbind, [
        '--html', ...(run.raw ? ['--raw'] : []), '--title', run.title,
        path.join(this.o.root, run.text), '-o', output,
      ]);
      this.files.set(name, output);
    }
    return this.files.get(name);
  }

  async open(browser, run, viewport = { width: 1280, height: 800 }) {
    const context = await browser.newContext({ viewport, acceptDownloads: true });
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
    await page.goto(pathToFileURL(this.fileFor(run)).href);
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
  const prevented = await page.evaluate(() => window.docviewTestPrevented);
  check(
    prevented.length === run.keys.length - injected && prevented.every((p) => p),
    `${run.scenario}: the browser kept some keys: ${JSON.stringify(prevented)}`
  );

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

  // The grid stays 80x25 and fills the window's width or height.
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 700, height: 420 },
    { width: 480, height: 900 },
  ]) {
    await page.setViewportSize(viewport);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    const box = await page.evaluate(() => {
      const rows = document.querySelectorAll('#screen .row');
      const r = document.getElementById('screen').getBoundingClientRect();
      return {
        rows: rows.length,
        columns: [...rows].map((row) => row.children.length),
        left: r.left, top: r.top, width: r.width, height: r.height,
      };
    });
    const where = `at ${viewport.width}x${viewport.height}`;
    check(box.rows === ROWS && box.columns.every((n) => n === COLUMNS), `${where}: not 80x25`);
    check(
      box.left >= 0 && box.top >= 0 &&
        box.left + box.width <= viewport.width + 0.5 &&
        box.top + box.height <= viewport.height + 0.5,
      `${where}: the grid ${JSON.stringify(box)} leaves the window`
    );
    check(
      box.width > viewport.width - COLUMNS || box.height > viewport.height - 2 * ROWS,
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

async function main() {
  const o = options();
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
