#!/usr/bin/env node
// Configures and builds with CMake. With no flag it builds the Release addon that index.js loads
// (build/release/korvath.node); the flags build the other trees of the same project.
//
//   node scripts/build.js            the addon, Release
//   node scripts/build.js --tests    the C++ tests and the test-only addons (build/test)
//   node scripts/build.js --bench    the native benchmarks and the benchmark floor addon (build/bench)
//   node scripts/build.js --asan     tests and addon with AddressSanitizer and UBSan (build/asan)
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');
const flavours = {
  release: ['build/release', ['-DCMAKE_BUILD_TYPE=Release']],
  '--tests': ['build/test', ['-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DKORVATH_BUILD_TESTS=ON']],
  '--bench': ['build/bench', ['-DCMAKE_BUILD_TYPE=Release', '-DKORVATH_BUILD_BENCH=ON']],
  '--asan': ['build/asan', ['-DCMAKE_BUILD_TYPE=Debug', '-DKORVATH_BUILD_TESTS=ON', '-DKORVATH_SANITIZE=ON']],
};
const flag = process.argv[2] || 'release';
if (!flavours[flag]) {
  console.error(`unknown flag ${flag}; use one of ${Object.keys(flavours).filter((f) => f !== 'release').join(', ')}`);
  process.exit(2);
}
const [dir, options] = flavours[flag];

function run(args) {
  const result = spawnSync('cmake', args, { cwd: root, stdio: 'inherit' });
  if (result.error) {
    console.error(`korvath: cannot run cmake (${result.error.message}); install the Debian packages listed in debian-packages.txt`);
    process.exit(1);
  }
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const generator = spawnSync('ninja', ['--version']).status === 0 ? ['-G', 'Ninja'] : [];
// Installed as a dependency, node-api-headers may sit beside us rather than below us: ask
// Node where it resolves from here instead of guessing the path in CMake.
let headers = [];
try {
  headers = [`-DNODE_API_INCLUDE_DIR=${require('node-api-headers').include_dir}`];
} catch {
  // Not installed: CMake falls back to the installed Node's own headers.
}
run(['-S', '.', '-B', dir, ...generator, ...headers, ...options, '-Wno-dev', '--log-level=WARNING']);
run(['--build', dir, '--parallel', String(Math.max(2, os.availableParallelism?.() ?? os.cpus().length))]);
