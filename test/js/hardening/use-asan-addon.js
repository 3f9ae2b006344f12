// Preloaded (node --require) by scripts/test-asan.sh: every native module that the tests load
// from build/release or build/test is taken from build/asan instead, where the same targets
// are built with AddressSanitizer. Patching process.dlopen reaches index.js, the test-only
// addons, worker threads and child processes (NODE_OPTIONS carries the preload) alike.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const build_dir = path.resolve(__dirname, '..', '..', '..', 'build');
const sanitized_dir = path.join(build_dir, 'asan');
const original_dlopen = process.dlopen;

process.dlopen = function dlopen_sanitized(module, filename, ...rest) {
  const relative = path.relative(build_dir, filename);
  const [flavour, ...below] = relative.split(path.sep);
  if (!relative.startsWith('..') && (flavour === 'release' || flavour === 'test')) {
    const sanitized = path.join(sanitized_dir, ...below);
    if (!fs.existsSync(sanitized)) throw new Error(`test-asan: ${sanitized} is not built (for ${filename})`);
    filename = sanitized;
  }
  return original_dlopen.call(this, module, filename, ...rest);
};
