#!/usr/bin/env node
// Configures and builds with CMake: the one place that says how each tree of the project is
// configured. With no flag it builds the Release addon that index.js loads
// (build/release/korvath.node); the flags build the other trees of the same project.
//
//   node scripts/build.js                     the addon, Release
//   node scripts/build.js --tests             the C++ tests and the test-only addons (build/test)
//   node scripts/build.js --bench             the native benchmarks and the benchmark floor addon (build/bench)
//   node scripts/build.js --asan              tests and addon with AddressSanitizer and UBSan (build/asan)
//   node scripts/build.js --fuzz              the libFuzzer targets, with clang (build/fuzz)
//   node scripts/build.js --cross=TOOLCHAIN   the addon, the C++ tests and the test-only addons for
//                                             cmake/toolchains/TOOLCHAIN.cmake (build/cross/TOOLCHAIN)
//   ... --dir=DIR                             into DIR instead
//   ... TARGET...                             only those targets
//
// mimalloc and simdjson are compiled from the pinned sources in third_party/, fetched first when
// they are missing (scripts/third-party.js).
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { parseArgs } = require('node:util');

const root = path.resolve(__dirname, '..');
// Each tree by its flag: its folder and its CMake options.
const flavours = {
  release: ['build/release', ['-DCMAKE_BUILD_TYPE=Release']],
  '--tests': ['build/test', ['-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DKORVATH_BUILD_TESTS=ON']],
  '--bench': ['build/bench', ['-DCMAKE_BUILD_TYPE=Release', '-DKORVATH_BUILD_BENCH=ON']],
  '--asan': ['build/asan', ['-DCMAKE_BUILD_TYPE=Debug', '-DKORVATH_BUILD_TESTS=ON', '-DKORVATH_SANITIZE=ON']],
  // libFuzzer comes with clang only.
  '--fuzz': ['build/fuzz', ['-DCMAKE_CXX_COMPILER=clang++', '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DKORVATH_BUILD_FUZZ=ON']],
};

// The tree of a cross build for cmake/toolchains/<toolchain>.cmake: the addon, the C++ tests and
// the test-only addons, GoogleTest compiled for the target from Debian's googletest sources, and
// the tests listed when CTest runs them (under the emulator) rather than at build time.
function cross_flavour(toolchain) {
  const file = path.join(root, 'cmake', 'toolchains', `${toolchain}.cmake`);
  if (!fs.existsSync(file)) throw new BuildError(`no toolchain file ${path.relative(root, file)}`);
  return [path.join('build', 'cross', toolchain), ['--toolchain', file, '-DCMAKE_BUILD_TYPE=Release',
    '-DKORVATH_BUILD_TESTS=ON', `-DGTest_DIR=${path.join(root, 'cmake', 'toolchains', 'googletest')}`,
    '-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST']];
}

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

module.exports = { build, flavours, cross_flavour, BuildError };

if (require.main === module) {
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: {
        ...Object.fromEntries(Object.keys(flavours).filter((flag) => flag !== 'release').map((flag) => [flag.slice(2), { type: 'boolean' }])),
        cross: { type: 'string' },
        dir: { type: 'string' },
      },
    });
  } catch (error) {
    console.error(`build: ${error.message}`);
    process.exit(2);
  }
  const { values, positionals: targets } = parsed;
  const chosen = Object.keys(values).filter((name) => name !== 'dir');
  if (chosen.length > 1) {
    console.error(`build: one tree at a time, not ${chosen.map((name) => `--${name}`).join(' and ')}`);
    process.exit(2);
  }
  let tree;
  try {
    tree = values.cross !== undefined ? cross_flavour(values.cross) : flavours[chosen.length > 0 ? `--${chosen[0]}` : 'release'];
  } catch (error) {
    console.error(`build: ${error.message}`);
    process.exit(2);
  }
  try {
    const [dir, options] = tree;
    build(values.dir ?? dir, options, { targets });
  } catch (error) {
    console.error(`korvath: ${error.message}; scripts/install-deps.sh build installs what a build needs on Debian`);
    process.exit(1);
  }
}
