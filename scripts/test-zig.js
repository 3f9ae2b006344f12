#!/usr/bin/env node
// The targets cross-built with the pinned Zig, without their systems: macOS x64 and arm64 (npm run
// test:macos) and Linux x64 and arm64 on musl (npm run test:musl). Each addon is built twice, in
// two clean trees, the same bytes, and checked statically (macOS: scripts/check-macho.js, the
// architecture, macos 11.0 or older as the minimum, libSystem alone, the entry exported, no
// Node-API import, arm64 signed; musl: scripts/check-linkage.js, libc.so alone). Then the C++
// test programs are compiled for each: the musl ones, static executables, run here (arm64 under
// qemu-aarch64); the macOS ones only linked, as Mach-O executables of the architecture, since
// no emulator of macOS is at hand. No musl Node is at hand either: the addon is not loaded.
//
//   node scripts/test-zig.js TARGET...     darwin-x64 darwin-arm64 linux-x64-musl linux-arm64-musl
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { build, cross_flavour } = require('./build');
const { prebuild_all, zig_binary, zig_cache } = require('./prebuild');

const root = path.resolve(__dirname, '..');
// Each target's toolchain file, and the Mach-O CPU type its programs must have, or what runs them.
const TARGETS = {
  'darwin-x64': { toolchain: 'x86_64-macos', cputype: 'X86_64' },
  'darwin-arm64': { toolchain: 'aarch64-macos', cputype: 'ARM64' },
  'linux-x64-musl': { toolchain: 'x86_64-linux-musl', run: [] },
  'linux-arm64-musl': { toolchain: 'aarch64-linux-musl', run: ['qemu-aarch64'] },
};
// Test programs that cannot link for a target, with the reason.
const cpu_reference =
  "its reference is the compiler's __builtin_cpu_supports, whose runtime (__cpu_model) Zig's compiler-rt lacks; the addon asks CPUID itself";
const LEFT_OUT = {
  'darwin-x64': { cpu_features_test: cpu_reference },
  'linux-x64-musl': { cpu_features_test: cpu_reference },
};

function is_macho_executable(file, cputype) {
  const header = spawnSync('llvm-objdump', ['--macho', '--private-header', file], { encoding: 'utf8' }).stdout || '';
  return new RegExp(`MH_MAGIC_64\\s+${cputype}\\b.*\\bEXECUTE\\b`).test(header);
}

function test_programs(name, { toolchain, cputype, run }) {
  const programs = fs.readdirSync(path.join(root, 'test', 'cpp')).filter((file) => file.endsWith('_test.cpp')).map((file) => file.slice(0, -4)).sort();
  const left_out = LEFT_OUT[name] || {};
  const built = programs.filter((program) => !(program in left_out));
  const [dir, options] = cross_flavour(toolchain);
  build(dir, [...options, `-DKORVATH_ZIG=${zig_binary()}`, `-DKORVATH_ZIG_CACHE=${zig_cache()}`], { targets: built });
  if (run) {
    // Each test in a process of its own, as CTest runs them in the other trees.
    let passed = 0;
    let skipped = 0;
    for (const program of built) {
      const command = [...run, path.join(root, dir, 'test', program)];
      // Under an emulator the tests skip what binds the emulator instead (KORVATH_EMULATED).
      const env = run.length > 0 ? { ...process.env, KORVATH_EMULATED: run[0] } : process.env;
      const exec = (args) => spawnSync(command[0], [...command.slice(1), ...args], { cwd: root, env, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
      let suite = '';
      const tests = [];
      for (const line of (exec(['--gtest_list_tests']).stdout || '').split('\n')) {
        if (/^\S.*\.$/.test(line)) suite = line.trim();
        else if (/^  \S/.test(line)) tests.push(suite + line.trim().split(/\s/)[0]);
      }
      if (tests.length === 0) throw new Error(`${name}: ${program} lists no test`);
      for (const test of tests) {
        const result = exec([`--gtest_filter=${test}`]);
        if (result.status !== 0 || !/\[  (PASSED  |SKIPPED )\] 1 test/.test(result.stdout || '')) {
          process.stdout.write(result.stdout || '');
          process.stderr.write(result.stderr || String(result.error || ''));
          throw new Error(`${name}: ${program} ${test} failed`);
        }
        if (/\[  SKIPPED \] 1 test/.test(result.stdout)) skipped++;
        else passed++;
      }
    }
    console.log(`test-zig: ${name}: ${built.length} C++ test programs (${built.join(' ')}): ${passed} tests passed, ${skipped} skipped`);
  } else {
    const wrong = built.filter((program) => !is_macho_executable(path.join(root, dir, 'test', program), cputype));
    if (wrong.length > 0) throw new Error(`${name}: not ${cputype} Mach-O executables: ${wrong.join(', ')}`);
    console.log(`test-zig: ${name}: ${built.length} C++ test programs compile and link (${built.join(' ')}); not run`);
  }
  for (const [program, reason] of Object.entries(left_out)) console.log(`test-zig: ${name}: ${program} is left out: ${reason}`);
}

function main(names) {
  const unknown = names.filter((name) => !TARGETS[name]);
  if (names.length === 0 || unknown.length > 0) throw new Error(`name targets among ${Object.keys(TARGETS).join(', ')}`);
  prebuild_all(names, { reproducible: true });
  for (const name of names) test_programs(name, TARGETS[name]);
  console.log('test-zig: passed');
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(`test-zig: ${error.message}`);
  process.exit(1);
}
