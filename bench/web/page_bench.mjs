// SPDX-License-Identifier: MIT
// The web page's figures, in the system's Chromium: its weight, the time
// to its first full screen, and the two ways of keeping the viewer's
// blocking key read: the module made resumable by Asyncify (what the page
// ships) against the plain module suspended by the browser's JavaScript
// Promise Integration (JSPI), which leaves the module as compiled.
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Runs KEYS keys through one way of suspending, in the page, without
// drawing: the cost of the key read and of the core's work per key.
async function keyTimes(page, asyncified, plain) {
  return page.evaluate(
    async ({ asyncified, plain, keys }) => {
      const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const image = bytes(document.getElementById('document').textContent.trim());
      // PgDn, End, Home, Down, Up, F1-F3, Right, Left: movement and search.
      const cycle = [0x5100, 0x5100, 0x4f00, 0x4700, 0x5000, 0x4800, 0x3b00,
        0x3c00, 0x3d00, 0x4d00, 0x4b00, 0x5100, 0x4900];
      const outputs = { output_open: () => -1, output_write() {}, output_close() {} };
      const start = (exports) => {
        exports.__wasm_call_ctors();
        const at = exports.image(image.length);
        new Uint8Array(exports.memory.buffer, at, image.length).set(image);
        exports.open();
      };

      // Asyncify: unwind at the key read, rewind with the key.
      let ex;
      let state = 'running';
      let pending = 0;
      const a = await WebAssembly.instantiate(bytes(asyncified), {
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
      const p = await WebAssembly.instantiate(bytes(plain), {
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
    { asyncified, plain, keys: KEYS }
  );
}

async function main() {
  const work = fs.mkdtempSync(path.join(build, 'page-bench-'));
  const html = path.join(work, 'manual.html');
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
  for (let i = 0; i < LOADS; ++i) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => document.getElementById('screen').dataset.firstScreenMs);
    firstScreen.push(Number(await page.evaluate(() => document.getElementById('screen').dataset.firstScreenMs)));
    loaded.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd));
    if (i === LOADS - 1) {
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
    }
    await context.close();
  }
  await browser.close();
  fs.rmSync(work, { recursive: true });


  const kb = (n) => (n / 1024).toFixed(1) + ' KB';
  console.log(`module, asyncified (shipped): ${kb(asyncified.length)} (${asyncified.length} B)`);
  console.log(`module, plain (for JSPI):     ${kb(plain.length)} (${plain.length} B)`);
  console.log(`page template (no document):  ${kb(template)}`);
  console.log(`page of the manual:           ${kb(pageSize)}`);
  console.log(`first full screen, median of ${LOADS} loads: ${median(firstScreen).toFixed(1)} ms ` +
    `after navigation start (DOMContentLoaded ${median(loaded).toFixed(1)} ms)`);
  console.log(`per key over ${KEYS} keys, no drawing: Asyncify ${(1000 * times.asyncifyMs / KEYS).toFixed(1)} us, ` +
    `JSPI ${(1000 * times.jspiMs / KEYS).toFixed(1)} us`);
  console.log(`per PgDn/PgUp on the page, cells drawn: ${(1000 * times.pageMs / KEYS).toFixed(1)} us`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
