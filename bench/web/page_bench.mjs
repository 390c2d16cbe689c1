// SPDX-License-Identifier: MIT
// The web page's figures, in the system's Chromium: its weight, its first
// contentful paint against a static <pre> page of the same screen, the time
// from a keydown to the next paint for Down, PgDn and a Find hit, and the
// two ways of keeping the viewer's blocking key read: the module made
// resumable by Asyncify (what the page ships) against the plain module
// suspended by the browser's JavaScript Promise Integration (JSPI), which
// leaves the module as compiled.
//
//   node bench/web/page_bench.mjs BUILD_DIR [MODULES_DIR]
//
// BUILD_DIR is a configured and built tree (build/default); MODULES_DIR
// holds node_modules with playwright-core (BUILD_DIR/tests/web/npm by
// default, where the tests install it).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium } from '../../tests/web/chromium.mjs';

const build = path.resolve(process.argv[2] || 'build/default');
const modules = path.resolve(process.argv[3] || path.join(build, 'tests/web/npm'));
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const require = createRequire(path.join(modules, 'package.json'));
const { chromium } = require('playwright-core');

const LOADS = 20;
const KEYS = 3000;
const PAINTED_KEYS = 40;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// The first contentful paint of a page, after the start of navigation.
async function firstPaint(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url);
  const ms = await page.evaluate(
    () =>
      new Promise((done) => {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) {
            if (e.name === 'first-contentful-paint') {
              done(e.startTime);
            }
          }
        }).observe({ type: 'paint', buffered: true });
      })
  );
  await context.close();
  return ms;
}

// The screen the page shows, as a static page: one <pre>, each row's runs
// of equal colour as spans, in the page's font at the page's size.
async function staticScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const rows = [...screen.querySelectorAll('.row')];
    const first = rows[0].querySelector('span') || rows[0];
    const font = getComputedStyle(first);
    const escape = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    const lines = rows.map((row) => {
      let html = '';
      let run = null;
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const s = getComputedStyle(n.parentElement);
        const style = `color:${s.color};background:${s.backgroundColor}`;
        if (!run || run.style !== style) {
          run && (html += `<span style="${run.style}">${escape(run.text)}</span>`);
          run = { style, text: '' };
        }
        run.text += n.data;
      }
      run && (html += `<span style="${run.style}">${escape(run.text)}</span>`);
      return html;
    });
    return (
      '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
      `<title>${escape(document.title)}</title><style>body{margin:0;background:#000}` +
      `pre{margin:0;font-family:${font.fontFamily};font-size:${font.fontSize};` +
      `line-height:${rows[0].getBoundingClientRect().height}px}</style></head>` +
      `<body><pre>${lines.join('\n')}</pre></body></html>\n`
    );
  });
}

// From each keydown's time stamp to the end of the frame that follows it:
// a requestAnimationFrame callback, then a message, which runs once that
// frame is painted. (Event Timing's durations, in steps of 8 ms and only
// from 16 ms, went missing for whole runs of keys here, so they are not
// used.)
async function keyToPaint(page, presses) {
  await page.evaluate(() => {
    if (window.benchPainted) {
      return;
    }
    window.benchPainted = [];
    window.addEventListener(
      'keydown',
      (e) => {
        const start = e.timeStamp;
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => window.benchPainted.push(performance.now() - start);
          channel.port2.postMessage(0);
        });
      },
      true
    );
  });
  const times = [];
  for (const [measured, press] of presses) {
    const before = await page.evaluate(() => window.benchPainted.length);
    await page.keyboard.press(press);
    await page.waitForFunction((n) => window.benchPainted.length > n, before);
    if (measured) {
      times.push(await page.evaluate(() => window.benchPainted.at(-1)));
    }
    // Keys land anywhere in the frame, as a reader's do.
    await page.waitForTimeout(5 + Math.random() * 17);
  }
  return times;
}

function paintFigures(name, times) {
  return (
    `${name.padEnd(9)} median ${median(times).toFixed(1)} ms, 90th percentile ` +
    `${percentile(times, 0.9).toFixed(1)}, worst ${Math.max(...times).toFixed(1)} (${times.length} keys)`
  );
}

// The least a key's frame costs in this browser on this machine: a page
// that changes one word per key.
const FLOOR_PAGE =
  '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>floor</title></head>' +
  '<body><pre id="p">0</pre><script>let n = 0; addEventListener("keydown", (e) => ' +
  '{ e.preventDefault(); document.getElementById("p").textContent = String(++n); });</script></body></html>\n';

// Runs KEYS keys through one way of suspending, in the page, without
// drawing: the cost of the key read and of the core's work per key.
async function keyTimes(page, asyncified, plain) {
  return page.evaluate(
    async ({ asyncifiedModule, plainModule, keys }) => {
      const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const image = bytes(document.getElementById('document').textContent.trim());
      // PgDn, End, Home, Down, Up, F1-F3, Right, Left: movement and search.
      const cycle = [0x5100, 0x5100, 0x4f00, 0x4700, 0x5000, 0x4800, 0x3b00,
        0x3c00, 0x3d00, 0x4d00, 0x4b00, 0x5100, 0x4900];
      const outputs = { output_open: () => -1, output_write() {}, output_refused() {}, output_close() {} };
      const start = (exports) => {
        exports.__wasm_call_ctors();
        const at = exports.image(image.length);
        new Uint8Array(exports.memory.buffer, at, image.length).set(image);
        exports.open();
      };

      // Asyncify: unwind at the key read, rewind with the key.
      let ex = null;
      let state = 'running';
      let pending = 0;
      const a = await WebAssembly.instantiate(bytes(asyncifiedModule), {
        docview: {
          ...outputs,
          wait_key() {
            if (state === 'resuming') {
              ex.asyncify_stop_rewind();
              state = 'running';
              return pending;
            }
            const stack = ex.suspended_stack();
            new Uint32Array(ex.memory.buffer, stack, 2).set([stack + 8, stack + ex.suspended_stack_size()]);
            ex.asyncify_start_unwind(stack);
            state = 'suspending';
            return 0;
          },
        },
      });
      ex = a.instance.exports;
      start(ex);
      const proceed = () => {
        ex.run();
        ex.asyncify_stop_unwind();
      };
      proceed();
      let t = performance.now();
      for (let i = 0; i < keys; ++i) {
        pending = cycle[i % cycle.length];
        ex.asyncify_start_rewind(ex.suspended_stack());
        state = 'resuming';
        proceed();
      }
      const asyncifyMs = performance.now() - t;

      // JSPI: the key read returns a promise; the browser suspends the
      // module until it settles.
      let give = null;
      let waiting = null;
      let waited = null;
      const newWait = () => {
        waiting = new Promise((r) => (waited = r));
      };
      newWait();
      const p = await WebAssembly.instantiate(bytes(plainModule), {
        docview: {
          ...outputs,
          wait_key: new WebAssembly.Suspending(() => {
            const key = new Promise((r) => (give = r));
            waited();
            return key;
          }),
        },
      });
      start(p.instance.exports);
      WebAssembly.promising(p.instance.exports.run)();
      await waiting;
      t = performance.now();
      for (let i = 0; i < keys; ++i) {
        newWait();
        give(cycle[i % cycle.length]);
        await waiting;
      }
      const jspiMs = performance.now() - t;
      return { asyncifyMs, jspiMs };
    },
    { asyncifiedModule: asyncified, plainModule: plain, keys: KEYS }
  );
}

async function main() {
  const work = fs.mkdtempSync(path.join(build, 'page-bench-'));
  const html = path.join(work, 'manual.html');
  const staticHtml = path.join(work, 'static.html');
  const floorHtml = path.join(work, 'floor.html');
  fs.writeFileSync(floorHtml, FLOOR_PAGE);
  const title = fs.readFileSync(path.join(root, 'manual/title.txt'), 'utf8').trim();
  execFileSync(path.join(build, 'docbind/docbind'), [
    '--html', '--title', title, path.join(root, 'manual/manual.txt'), '-o', html,
  ]);
  const asyncified = fs.readFileSync(path.join(build, 'platform/web/viewer.wasm'));
  const plain = fs.readFileSync(path.join(build, 'platform/web/viewer_core.wasm'));
  const pageSize = fs.statSync(html).size;
  const template = fs.statSync(path.join(build, 'platform/web/page_template.html')).size;

  const executablePath = findChromium();
  if (!executablePath) {
    throw new Error('no Chromium on PATH; set DOCVIEW_CHROMIUM');
  }
  const browser = await chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const firstScreen = [];
  const loaded = [];
  let times = null;
  let painted = null;
  for (let i = 0; i < LOADS; ++i) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => document.getElementById('screen').dataset.firstScreenMs);
    firstScreen.push(Number(await page.evaluate(() => document.getElementById('screen').dataset.firstScreenMs)));
    loaded.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd));
    if (i === 0) {
      fs.writeFileSync(staticHtml, await staticScreen(page));
    }
    if (i === LOADS - 1) {
      const down = Array.from({ length: PAINTED_KEYS }, () => [true, 'ArrowDown']);
      const pageDown = [[false, 'Home']];
      for (let k = 0; k < PAINTED_KEYS; ++k) {
        // The manual has 21 pages: back to the top before the last.
        pageDown.push(...(k % 18 === 17 ? [[false, 'Home']] : []), [true, 'PageDown']);
      }
      const find = [[false, 'Home']];
      for (let k = 0; k < PAINTED_KEYS / 2; ++k) {
        find.push([false, 'KeyF'], ...[...'the'].map((c) => [false, 'Key' + c.toUpperCase()]), [true, 'Enter']);
      }
      painted = {
        down: await keyToPaint(page, down),
        pageDown: await keyToPaint(page, pageDown),
        find: await keyToPaint(page, find),
      };
      times = await keyTimes(page, asyncified.toString('base64'), plain.toString('base64'));
      // The page itself: the key, the core's work and the changed cells
      // written to the page (layout and paint come after, in the browser).
      times.pageMs = await page.evaluate((keys) => {
        const t = performance.now();
        for (let k = 0; k < keys; ++k) {
          window.docviewKey(k % 2 ? 0x49 : 0x51, 0);
        }
        return performance.now() - t;
      }, KEYS);
      // Last: a page in front of the other leaves that one unpainted.
      const floorPage = await context.newPage();
      await floorPage.goto(pathToFileURL(floorHtml).href);
      painted.floor = await keyToPaint(floorPage, down);
    }
    await context.close();
  }
  // Taking turns, so a slow spell of the machine falls on both.
  const pageFcp = [];
  const staticFcp = [];
  for (let i = 0; i < LOADS; ++i) {
    pageFcp.push(await firstPaint(browser, pathToFileURL(html).href));
    staticFcp.push(await firstPaint(browser, pathToFileURL(staticHtml).href));
  }
  await browser.close();
  fs.rmSync(work, { recursive: true });

  const kb = (n) => (n / 1024).toFixed(1) + ' KB';
  console.log(`module, asyncified (shipped): ${kb(asyncified.length)} (${asyncified.length} B)`);
  console.log(`module, plain (for JSPI):     ${kb(plain.length)} (${plain.length} B)`);
  console.log(`page template (no document):  ${kb(template)}`);
  console.log(`page of the manual:           ${kb(pageSize)}`);
  console.log(`viewer started (takes keys), median of ${LOADS} loads: ${median(firstScreen).toFixed(1)} ms ` +
    `after navigation start (DOMContentLoaded ${median(loaded).toFixed(1)} ms)`);
  console.log(`first contentful paint, median of ${LOADS} loads: page ${median(pageFcp).toFixed(1)} ms, ` +
    `static <pre> of the same screen ${median(staticFcp).toFixed(1)} ms ` +
    `(ratio ${(median(pageFcp) / median(staticFcp)).toFixed(2)})`);
  console.log('keydown to the end of the next frame:');
  console.log('  ' + paintFigures('one word', painted.floor) + ', a page that changes one word per key');
  console.log('  ' + paintFigures('Down', painted.down));
  console.log('  ' + paintFigures('PgDn', painted.pageDown));
  console.log('  ' + paintFigures('Find hit', painted.find));
  console.log(`per key over ${KEYS} keys, no drawing: Asyncify ${(1000 * times.asyncifyMs / KEYS).toFixed(1)} us, ` +
    `JSPI ${(1000 * times.jspiMs / KEYS).toFixed(1)} us`);
  console.log(`per PgDn/PgUp on the page, cells drawn: ${(1000 * times.pageMs / KEYS).toFixed(1)} us`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
