// SPDX-License-Identifier: MIT
// The browser the web test and the page benchmark drive: DOCVIEW_CHROMIUM,
// else the usual names on PATH; null where there is none. A browser named
// but not there is a mistake, not a browser missing, so that throws.
import fs from 'node:fs';
import path from 'node:path';

export function findChromium() {
  const named = process.env.DOCVIEW_CHROMIUM;
  if (named) {
    fs.accessSync(named, fs.constants.X_OK);
    return named;
  }
  const names = ['chromium', 'chromium-browser', 'google-chrome-stable', 'google-chrome'];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}
