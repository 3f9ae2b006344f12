// Where the tests find the built addons, and a runner for scripts that need a fresh node process.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..', '..');
const addon_path = path.join(root, 'build', 'release', 'korvath.node');
// Built with the C++ tests (`node scripts/build.js --tests`, into build/test), never installed;
// KORVATH_TEST_BUILD names another build tree of the tests.
const test_build = path.resolve(root, process.env.KORVATH_TEST_BUILD || path.join('build', 'test'));
const foreign_addon_path = path.join(test_build, 'test', 'addons', 'foreign', 'foreign.node');

function load_foreign_addon() {
  if (!fs.existsSync(foreign_addon_path)) {
    throw new Error(`${foreign_addon_path} is missing: build the test addons with \`node scripts/build.js --tests\``);
  }
  return require(foreign_addon_path);
}

// Runs `source` as a CommonJS script in a new node process; `root` is defined in it.
function run_node(source, { args = [], env = {} } = {}) {
  const script = `const root = ${JSON.stringify(root)};\n${source}`;
  return spawnSync(process.execPath, [...args, '-e', script], {
    encoding: 'utf8',
    env: { ...process.env, ...env },
    timeout: 120_000,
    maxBuffer: 64 * 1024 * 1024, // the dynamic linker's reports run to megabytes
  });
}

module.exports = { root, addon_path, foreign_addon_path, load_foreign_addon, run_node };
