// SPDX-License-Identifier: MIT
// A document in many scripts on the web page: bound with docbind's
// defaults as UTF-8, its rows' text is the text as written, each wide
// character spans two cells, and Find typed in Cyrillic small letters
// finds the word in capitals.
//   node unicode_test.mjs --docbind DOCBIND --sample SAMPLE --work DIR --modules DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium } from './chromium.mjs';

const SKIP = 77;
const failures = [];
function check(condition, message) {
  if (!condition) {
    failures.push(message);
  }
}

function option(name) {
  const at = process.argv.indexOf('--' + name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error('usage: --docbind --sample --work --modules');
  }
  return process.argv[at + 1];
}

async function rowsText(page) {
  return page.$$eval('#screen .row', (rows) => rows.map((r) => r.textContent.replace(/\s+$/, '')));
}

async function waitForRow(page, row, want) {
  let got = '';
  for (let i = 0; i < 50; ++i) {
    got = (await rowsText(page))[row];
    if (got === want) {
      return true;
    }
    await page.waitForTimeout(50);
  }
  check(false, `row ${row} is "${got}", want "${want}"`);
  return false;
}

async function main() {
  const chromium = findChromium();
  if (!chromium) {
    console.log('SKIP: no Chromium to test the page in');
    return SKIP;
  }
  const work = option('work');
  fs.mkdirSync(work, { recursive: true });
  const file = path.join(work, 'sample.html');
  const check_ = execFileSync(option('docbind'), ['--check', '--html', option('sample')], {
    encoding: 'utf8',
  });
  check(check_.includes('kept as UTF-8'), 'the sample is not kept as UTF-8 for the page');
  execFileSync(option('docbind'), ['--html', option('sample'), '-o', file]);
  const sample = fs.readFileSync(option('sample'), 'utf8').split('\n');

  const require = createRequire(path.join(path.resolve(option('modules')), 'package.json'));
  const { chromium: driver } = require('playwright-core');
  const browser = await driver.launch({ executablePath: chromium, args: ['--disable-gpu'] });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(file).href);
    await page.waitForSelector('#screen .row span.w2');
    // Lines of two scripts, right to left ones in logical order, marks on
    // their letters: the text as written.
    for (const line of [1, 2, 3, 4, 5, 7]) {
      await waitForRow(page, line + 1, sample[line]);
    }
    // 80 wide characters: 40 on screen, each its own two cells wide.
    await waitForRow(page, 9, '一'.repeat(40));
    const widths = await page.$$eval('#screen .row:nth-child(10) span.w2', (spans) =>
      spans.map((s) => s.getBoundingClientRect().width)
    );
    const cell = await page.$eval('#screen', (s) => s.getBoundingClientRect().width / 80);
    check(widths.length === 40, `the wide row has ${widths.length} elements, not 40`);
    check(
      widths.every((w) => Math.abs(w - 2 * cell) < 1.5),
      `wide characters are not two cells (${cell.toFixed(1)} px): ${widths.slice(0, 3)}`
    );
    // The one cut at column 80 is a blank.
    await waitForRow(page, 10, 'a' + '二'.repeat(39));
    // Find: small Cyrillic letters find the capital word.
    await page.focus('#screen');
    await page.keyboard.press('f');
    // As a Russian layout types them: keydowns that name the letters.
    await page.evaluate(() => {
      for (const [key, code] of [['ш', 'KeyI'], ['е', 'KeyT'], ['р', 'KeyH']]) {
        window.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true }));
      }
    });
    // As a soft keyboard types them: text into the page's text field.
    await page.focus('#typing');
    await page.keyboard.insertText('лок');
    await waitForRow(page, 24, 'Enter string:  шерлок');
    await page.keyboard.press('Enter');
    await waitForRow(page, 1, sample[1]);
    const status = (await rowsText(page))[24];
    check(status.endsWith('Row=0002,Col=001'), `after Find the status row reads "${status}"`);
  } finally {
    await browser.close();
  }
  for (const f of failures) {
    console.log('FAIL: ' + f);
  }
  console.log(failures.length === 0 ? 'unicode page: ok' : 'unicode page: FAIL');
  return failures.length === 0 ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.log('FAIL: ' + (error.stack || error));
    process.exit(1);
  }
);
