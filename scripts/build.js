#!/usr/bin/env node
// Configures and builds with CMake. With no flag it builds the Release addon that index.js loads
// (build/release/korvath.node); the flags build the other trees of the same project.
//
//   node scripts/build.js            the addon, Release
//   node scripts/build.js --tests    the C++ tests and the test-only addons (build/test)
//   node scripts/build.js --bench    the native benchmarks and the benchmark floor addon (build/bench)
//   node scripts/build.js --asan     tests and addon with AddressSanitizer and UBSan (build/asan)
//
// mimalloc and simdjson are compiled from the pinned sources in third_party/, fetched first when
// they are missing (scripts/third-party.js).
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');
const flavours = {
  release: ['build/release', ['-DCMAKE_BUILD_TYPE=Release']],
  '--tests': ['build/test', ['-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DKORVATH_BUILD_TESTS=ON']],
  '--bench': ['build/bench', ['-DCMAKE_BUILD_TYPE=Release', '-DKORVATH_BUILD_BENCH=ON']],
  '--asan': ['build/asan', ['-DCMAKE_BUILD_TYPE=Debug', '-DKORVATH_BUILD_TESTS=ON', '-DKORVATH_SANITIZE=ON']],
};

class BuildError extends Error {}

function run(args) {
  const result = spawnSync('cmake', args, { cwd: root, stdio: 'inherit' });
  if (result.error) throw new BuildError(`cannot run cmake (${result.error.message})`);
  if (result.status !== 0) throw new BuildError(`cmake ${args[0]} ${args[1]} failed (exit ${result.status})`);
}

// A tree configured from another checkout (the folder was copied or moved) cannot be reused:
// CMake refuses a cache made for other paths.
function drop_foreign_tree(dir) {
  let cache;
  try {
    cache = fs.readFileSync(path.join(dir, 'CMakeCache.txt'), 'utf8');
  } catch {
    return;
  }
  const home = /^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$/m.exec(cache);
  if (!home || path.resolve(home[1]) !== root) fs.rmSync(dir, { recursive: true, force: true });
}

// Configures `dir` (absolute, or relative to the checkout) with `options` and builds `targets`
// (every default target when empty).
function build(dir, options, { targets = [] } = {}) {
  const tree = path.resolve(root, dir);
  require('./third-party').ensure();
  drop_foreign_tree(tree);
  const generator = spawnSync('ninja', ['--version']).status === 0 ? ['-G', 'Ninja'] : [];
  // Installed as a dependency, node-api-headers may sit beside us rather than below us: ask
  // Node where it resolves from here instead of guessing the path in CMake.
  let headers = [];
  try {
    headers = [`-DNODE_API_INCLUDE_DIR=${require('node-api-headers').include_dir}`];
  } catch {
    // Not installed: CMake falls back to the installed Node's own headers.
  }
  run(['-S', root, '-B', tree, ...generator, ...headers, ...options, '-Wno-dev', '--log-level=WARNING']);
  // CMake reads CMAKE_BUILD_PARALLEL_LEVEL when --parallel has no number; else every core.
  const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL ? [] : [String(Math.max(2, os.availableParallelism?.() ?? os.cpus().length))];
  run(['--build', tree, '--parallel', ...jobs, ...(targets.length > 0 ? ['--target', ...targets] : [])]);
  return tree;
}

module.exports = { build, flavours, BuildError };

if (require.main === module) {
  const flag = process.argv[2] || 'release';
  if (!flavours[flag]) {
    console.error(`unknown flag ${flag}; use one of ${Object.keys(flavours).filter((f) => f !== 'release').join(', ')}`);
    process.exit(2);
  }
  try {
    build(...flavours[flag]);
  } catch (error) {
    console.error(`korvath: ${error.message}; scripts/install-deps.sh build installs what a build needs on Debian`);
    process.exit(1);
  }
}
