// Preloaded (node --require, carried to every process and worker by NODE_OPTIONS) by the test
// scripts of other platforms (scripts/test-arm64.sh, scripts/test-win32.sh): every native
// module that the tests load from build/release or build/test is taken from the cross build
// tree KORVATH_CROSS_BUILD instead, which holds the addon and the test-only addons of that
// platform.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const build_dir = path.resolve(__dirname, '..', '..', '..', 'build');
const cross_dir = path.resolve(build_dir, '..', process.env.KORVATH_CROSS_BUILD || '');
const original_dlopen = process.dlopen;

process.dlopen = function dlopen_cross(module, filename, ...rest) {
  // Windows hands over the long-path form, \\?\C:\...
  const relative = path.relative(build_dir, filename.replace(/^\\\\\?\\/, ''));
  const [tree, ...below] = relative.split(path.sep);
  if (!relative.startsWith('..') && (tree === 'release' || tree === 'test')) {
    const cross = path.join(cross_dir, ...below);
    if (!fs.existsSync(cross)) throw new Error(`cross build: ${cross} is not built (for ${filename})`);
    filename = cross;
  }
  return original_dlopen.call(this, module, filename, ...rest);
};
