// SPDX-License-Identifier: MIT
// The web page with documents of 10 KB, 1 MB, 10 MB and 64 MiB: its size
// and the time to its first full screen in the system's Chromium, as
// ratios to the 10 KB page. A 64 KB image travels in the page as base64,
// a wide one gzip-compressed and then base64 (docbind --html).
//
//   node bench/web/large_page_bench.mjs BUILD_DIR [MODULES_DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium } from '../../tests/web/chromium.mjs';

const build = path.resolve(process.argv[2] || 'build/default');
const modules = path.resolve(process.argv[3] || path.join(build, 'tests/web/npm'));
const require = createRequire(path.join(modules, 'package.json'));
const { chromium } = require('playwright-core');

const LOADS = 5;
const SIZES = [['10 KB', 10 * 1024], ['1 MB', 1 << 20], ['10 MB', 10 << 20], ['64 MiB', 64 << 20]];

// The same lines as bench/large_documents.py writes.
function writeDocument(file, size) {
  const parts = [];
  let total = 0;
  for (let n = 1; ; ++n) {
    const line =
      n % 7 === 0
        ? `\u2500\u2500 section ${n} \u00e9t\u00e9 \u2500\u2500\r\n`
        : `line ${n} of the benchmark document, with some text\r\n`;
    const bytes = Buffer.from(line, 'utf8');
    if (total + bytes.length > size) {
      break;
    }
    parts.push(bytes);
    total += bytes.length;
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const work = fs.mkdtempSync(path.join(build, 'large-page-bench-'));
  const executablePath = findChromium();
  if (!executablePath) {
    throw new Error('no Chromium on PATH; set DOCVIEW_CHROMIUM');
  }
  const browser = await chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const rows = [];
  try {
    for (const [name, size] of SIZES) {
      const text = path.join(work, 'doc.txt');
      const html = path.join(work, 'doc.html');
      writeDocument(text, size);
      execFileSync(path.join(build, 'docbind/docbind'), ['--html', text, '-o', html]);
      const times = [];
      for (let i = 0; i < LOADS; ++i) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        await page.goto(pathToFileURL(html).href, { timeout: 120000 });
        await page.waitForFunction(
          () => document.getElementById('screen').dataset.firstScreenMs, null, { timeout: 120000 });
        const shown = await page.evaluate(() => document.getElementById('screen').textContent);
        if (!shown.includes('Row=0001')) {
          throw new Error(`${name}: the first screen has no status row`);
        }
        times.push(Number(await page.evaluate(() => document.getElementById('screen').dataset.firstScreenMs)));
        await context.close();
      }
      rows.push([name, fs.statSync(html).size, median(times)]);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true });
  }
  console.log('document  page bytes   first screen ms  ratio to 10 KB');
  for (const [name, bytes, ms] of rows) {
    console.log(`${name.padEnd(8)} ${String(bytes).padStart(11)} ${ms.toFixed(1).padStart(17)} ` +
      `${(ms / rows[0][2]).toFixed(2).padStart(15)}`);
  }
  console.log(`(medians of ${LOADS} loads; first screen is from navigation start, in headless Chromium)`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
