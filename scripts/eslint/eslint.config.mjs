// SPDX-License-Identifier: MIT
// ESLint for the JavaScript: the web page's script (a classic script in
// the page) and the tests and benchmark that drive it from Node.js, whose
// page.evaluate() bodies run in the browser. scripts/lint.sh runs it.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['platform/web/viewer.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['tests/web/**/*.mjs', 'bench/web/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    rules: {
      eqeqeq: 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'no-shadow': 'error',
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
    },
  },
];
