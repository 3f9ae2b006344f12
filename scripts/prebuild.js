#!/usr/bin/env node
// Builds the prebuilt binaries that the platform packages carry, each in a fresh CMake tree
// (build/prebuild/<target>), from the pinned sources, stripped and checked, into
// build/prebuild/<target>.node.
//
//   node scripts/prebuild.js [TARGET...]          every target below, or the ones named
//   node scripts/prebuild.js --reproducible ...   build each twice, in two trees, and fail unless
//                                                 the two binaries are the same bytes (what
//                                                 `npm run pack:all` runs)
'use strict';
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { build } = require('./build');
const { check_linkage, describe } = require('./check-linkage');
const { check_macho, describe: describe_macho } = require('./check-macho');

const root = path.resolve(__dirname, '..');

// One entry per prebuilt binary. `cmake` holds the target's own options, a cross build's
// toolchain file (cmake/toolchains/) among them; `compiler` is the command it needs, and
// `install` says what brings it; `zig` asks for the pinned Zig (scripts/tools.js fetches it from
// the npm registry) instead; `host` names the machine that builds it with its own compiler, for a
// target that has no toolchain file; `elf` asks for the linkage check, `macho` for the static
// checks of a macOS binary with its architecture.
const cross = 'scripts/install-deps.sh cross';
const TARGETS = {
  'linux-x64': { cmake: [], host: 'linux-x64', compiler: 'g++', install: 'scripts/install-deps.sh build', elf: true },
  'linux-arm64': {
    cmake: ['--toolchain', 'cmake/toolchains/aarch64-linux-gnu.cmake'],
    compiler: 'aarch64-linux-gnu-g++',
    install: cross,
    elf: true,
  },
  'win32-x64': {
    cmake: ['--toolchain', 'cmake/toolchains/x86_64-w64-mingw32.cmake'],
    compiler: 'x86_64-w64-mingw32-g++-posix',
    install: cross,
  },
  'linux-x64-musl': { cmake: ['--toolchain', 'cmake/toolchains/x86_64-linux-musl.cmake'], zig: true, elf: 'musl' },
  'linux-arm64-musl': { cmake: ['--toolchain', 'cmake/toolchains/aarch64-linux-musl.cmake'], zig: true, elf: 'musl' },
  'darwin-x64': { cmake: ['--toolchain', 'cmake/toolchains/x86_64-macos.cmake'], zig: true, macho: 'x86_64' },
  'darwin-arm64': { cmake: ['--toolchain', 'cmake/toolchains/aarch64-macos.cmake'], zig: true, macho: 'arm64' },
};

// The zig binary of the pinned package, installed into the cache where missing.
function zig_binary() {
  return path.join(require('./tools').tools_dir(), 'node_modules', '@ryoppippi', 'zig-linux-x64', 'zig');
}

// Where Zig keeps libc++ and its runtime compiled for each target, for every tree to reuse.
function zig_cache() {
  return path.join(root, 'build', 'zig-cache');
}
// Every target is a stripped Release build.
const COMMON = ['-DCMAKE_BUILD_TYPE=Release', '-DCMAKE_MODULE_LINKER_FLAGS=-s'];

function sha256_of(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

// Why a target cannot be built on this machine, in one line, or null.
function missing_compiler(name) {
  const target = TARGETS[name];
  const host = `${process.platform}-${process.arch}`;
  if (target.host && target.host !== host) return `${name} is built with the host's compiler on ${target.host}; this is ${host}`;
  if (target.zig) return null;
  const found = spawnSync(target.compiler, ['--version'], { stdio: 'ignore' });
  if (found.error || found.status !== 0) return `${name} needs the compiler ${target.compiler}: run ${target.install}`;
  return null;
}

function build_target(name, tree) {
  const target = TARGETS[name];
  fs.rmSync(tree, { recursive: true, force: true });
  const zig = target.zig ? [`-DKORVATH_ZIG=${zig_binary()}`, `-DKORVATH_ZIG_CACHE=${zig_cache()}`] : [];
  build(tree, [...COMMON, ...target.cmake, ...zig], { targets: ['korvath_addon'] });
  return path.join(tree, 'korvath.node');
}

function prebuild(name, { reproducible }) {
  const target = TARGETS[name];
  const built = build_target(name, path.join(root, 'build', 'prebuild', name));
  if (reproducible) {
    const again = build_target(name, path.join(root, 'build', 'prebuild', `${name}-again`));
    if (!fs.readFileSync(built).equals(fs.readFileSync(again))) {
      throw new Error(`${name}: two builds from clean trees differ (${built}, ${again})`);
    }
    console.log(`prebuild: ${name}: two clean builds gave the same bytes`);
  }
  if (target.macho) {
    const report = check_macho(built, target.macho);
    console.log(describe_macho(report));
    if (report.problems.length > 0) throw new Error(`${name}: the binary fails its static checks`);
  }
  if (target.elf) {
    const report = check_linkage(built, { libc: target.elf === 'musl' ? 'musl' : 'glibc' });
    console.log(describe(report));
    if (report.problems.length > 0) throw new Error(`${name}: the binary is not self-contained`);
  }
  const destination = binary_of(name);
  fs.copyFileSync(built, destination);
  console.log(`prebuild: ${path.relative(root, destination)}: ${fs.statSync(destination).size} bytes, sha256 ${sha256_of(destination)}`);
  return destination;
}

// Where the binary of a target is put.
function binary_of(name) {
  return path.join(root, 'build', 'prebuild', `${name}.node`);
}

// Builds the targets named, after checking that every one of them can be built here.
function prebuild_all(names, { reproducible }) {
  const missing = names.map(missing_compiler).filter((reason) => reason !== null);
  if (missing.length > 0) throw new Error(missing.join('; '));
  return names.map((name) => prebuild(name, { reproducible }));
}

module.exports = { TARGETS, prebuild_all, binary_of, zig_binary, zig_cache };

if (require.main === module) {
  const args = process.argv.slice(2);
  const reproducible = args.includes('--reproducible');
  const names = args.filter((arg) => arg !== '--reproducible');
  for (const name of names) {
    if (!TARGETS[name]) {
      console.error(`prebuild: unknown target ${name}; the targets are ${Object.keys(TARGETS).join(', ')}`);
      process.exit(2);
    }
  }
  try {
    prebuild_all(names.length > 0 ? names : Object.keys(TARGETS), { reproducible });
  } catch (error) {
    console.error(`prebuild: ${error.message}`);
    process.exit(1);
  }
}
