#!/usr/bin/env node
// Builds the prebuilt binaries that the published package carries, each in a fresh CMake tree
// (build/prebuild/<target>), from the pinned sources, and puts them where node-gyp-build looks:
// prebuilds/<platform>-<arch>/korvath.<tags>.node.
//
//   node scripts/prebuild.js [TARGET...]          every target below, or the ones named
//   node scripts/prebuild.js --reproducible ...   build each twice, in two trees, and fail unless
//                                                 the two binaries are the same bytes (what
//                                                 `npm pack` and `npm publish` run first)
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { build } = require('./build');
const { check_linkage, describe } = require('./check-linkage');

const root = path.resolve(__dirname, '..');

// One entry per prebuilt binary. `file` carries node-gyp-build's tags (glibc: not for musl
// systems such as Alpine); `cmake` holds the target's own options, a cross build's toolchain
// file (cmake/toolchains/) among them; `host` names the machine that builds it with its own
// compiler, for a target that has no toolchain file; `elf` asks for the linkage check.
const TARGETS = {
  'linux-x64': { file: 'korvath.glibc.node', cmake: [], host: 'linux-x64', elf: true },
  'linux-arm64': { file: 'korvath.glibc.node', cmake: ['--toolchain', 'cmake/toolchains/aarch64-linux-gnu.cmake'], elf: true },
  'win32-x64': { file: 'korvath.node', cmake: ['--toolchain', 'cmake/toolchains/x86_64-w64-mingw32.cmake'] },
};
// Every target is a stripped Release build.
const COMMON = ['-DCMAKE_BUILD_TYPE=Release', '-DCMAKE_MODULE_LINKER_FLAGS=-s'];

function sha256_of(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

function build_target(name, tree) {
  const target = TARGETS[name];
  const host = `${process.platform}-${process.arch}`;
  if (target.host && target.host !== host) throw new Error(`${name} is built with the host's compiler on ${target.host}; this is ${host}`);
  fs.rmSync(tree, { recursive: true, force: true });
  build(tree, [...COMMON, ...target.cmake], { targets: ['korvath_addon'] });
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
  if (target.elf) {
    const report = check_linkage(built);
    console.log(describe(report));
    if (report.problems.length > 0) throw new Error(`${name}: the binary is not self-contained`);
  }
  const folder = path.join(root, 'prebuilds', name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const destination = path.join(folder, target.file);
  fs.copyFileSync(built, destination);
  console.log(`prebuild: ${path.relative(root, destination)}: ${fs.statSync(destination).size} bytes, sha256 ${sha256_of(destination)}`);
}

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
    for (const name of names.length > 0 ? names : Object.keys(TARGETS)) prebuild(name, { reproducible });
  } catch (error) {
    console.error(`prebuild: ${error.message}`);
    process.exit(1);
  }
}
