#!/usr/bin/env node
// macOS x64 and arm64 without a Mac (npm run test:macos): each addon cross-built with the pinned
// Zig twice, in two clean trees, the same bytes, and checked statically (scripts/check-macho.js:
// architecture, macos 11.0 or older as the minimum, libSystem alone, the entry exported, no
// Node-API import, arm64 signed); then the C++ test programs compiled and linked for both, as
// Mach-O executables of the architecture. Nothing here runs them: no emulator of macOS is at hand.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { build, cross_flavour } = require('./build');
const { prebuild_all, zig_binary, zig_cache } = require('./prebuild');

const root = path.resolve(__dirname, '..');
const TOOLCHAINS = { 'darwin-x64': ['x86_64-macos', 'X86_64'], 'darwin-arm64': ['aarch64-macos', 'ARM64'] };
// Test programs that cannot link for a target, with the reason.
const LEFT_OUT = {
  'darwin-x64': {
    cpu_features_test: "its reference is the compiler's __builtin_cpu_supports, whose runtime (___cpu_model) Zig's compiler-rt for macOS lacks; the addon asks CPUID itself",
  },
};

function main() {
  prebuild_all(Object.keys(TOOLCHAINS), { reproducible: true });
  const programs = fs.readdirSync(path.join(root, 'test', 'cpp')).filter((name) => name.endsWith('_test.cpp')).map((name) => name.slice(0, -4)).sort();
  for (const [target, [toolchain, cputype]] of Object.entries(TOOLCHAINS)) {
    const left_out = LEFT_OUT[target] || {};
    const built = programs.filter((name) => !(name in left_out));
    const [dir, options] = cross_flavour(toolchain);
    build(dir, [...options, `-DKORVATH_ZIG=${zig_binary()}`, `-DKORVATH_ZIG_CACHE=${zig_cache()}`], { targets: built });
    const wrong = built.filter((name) => {
      const header = spawnSync('llvm-objdump', ['--macho', '--private-header', path.join(root, dir, 'test', name)], { encoding: 'utf8' }).stdout || '';
      return !new RegExp(`MH_MAGIC_64\\s+${cputype}\\b.*\\bEXECUTE\\b`).test(header);
    });
    if (wrong.length > 0) throw new Error(`${target}: not ${cputype} Mach-O executables: ${wrong.join(', ')}`);
    console.log(`test-macos: ${target}: ${built.length} C++ test programs compile and link (${built.join(' ')}); not run`);
    for (const [name, reason] of Object.entries(left_out)) console.log(`test-macos: ${target}: ${name} is left out: ${reason}`);
  }
  console.log('test-macos: passed');
}

try {
  main();
} catch (error) {
  console.error(`test-macos: ${error.message}`);
  process.exit(1);
}
