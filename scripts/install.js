#!/usr/bin/env node
// The install step of a checkout and of the source archive (dist/korvath-source-<version>.tgz,
// made by scripts/pack-all.js); the packages users install from the registry have none, their
// binary comes in a platform package. A checkout of the repository builds in place
// (build/release), as a contributor expects. The source archive builds the addon from the sources
// it carries in a temporary CMake tree and keeps only build/release/korvath.node, so that the
// installed folder can be copied or moved and rebuilt anywhere.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const built_addon = path.join(root, 'build', 'release', 'korvath.node');

function has_command(command, args = ['--version']) {
  const result = spawnSync(command, args, { stdio: 'ignore' });
  return !result.error && result.status === 0;
}

// What to install on this system for a build from source, as one command where we know it.
function build_needs() {
  const needs = 'CMake 3.20+, a C++20 compiler and make or ninja';
  if (process.platform === 'darwin') return `${needs} (here: xcode-select --install; brew install cmake)`;
  // The sources use GCC and Clang options and extensions; MSVC does not build them. The Windows
  // binary is built with MinGW-w64's GCC, which MSYS2 installs natively.
  if (process.platform === 'win32') {
    return `${needs}, of the GCC or Clang kind: MSVC does not build it (here: MSYS2, then pacman -S mingw-w64-ucrt-x86_64-gcc mingw-w64-ucrt-x86_64-cmake mingw-w64-ucrt-x86_64-ninja)`;
  }
  let release = '';
  try {
    release = fs.readFileSync('/etc/os-release', 'utf8');
  } catch {
    return needs;
  }
  const field = (name) => (new RegExp(`^${name}="?([^"\n]*)"?$`, 'm').exec(release) || [])[1] || '';
  const families = `${field('ID')} ${field('ID_LIKE')}`.split(/\s+/);
  const commands = [
    [['debian', 'ubuntu'], 'apt-get install cmake g++ make'],
    [['fedora', 'rhel', 'centos'], 'dnf install cmake gcc-c++ make'],
    [['alpine'], 'apk add cmake g++ make'],
    [['arch'], 'pacman -S cmake gcc make'],
    [['suse', 'opensuse'], 'zypper install cmake gcc-c++ make'],
  ];
  const found = commands.find(([ids]) => ids.some((id) => families.includes(id)));
  return found ? `${needs} (here: ${found[1]})` : needs;
}

function missing_tools() {
  const missing = [];
  const cmake = spawnSync('cmake', ['--version'], { encoding: 'utf8' });
  const version = /cmake version (\d+)\.(\d+)/.exec(cmake.stdout || '');
  if (!version || Number(version[1]) * 100 + Number(version[2]) < 320) missing.push('cmake 3.20+');
  const compilers = process.env.CXX ? [process.env.CXX.split(/\s+/)[0]] : ['c++', 'g++', 'clang++'];
  if (process.platform !== 'win32' && !compilers.some((compiler) => has_command(compiler))) missing.push('a C++ compiler');
  if (process.platform !== 'win32' && !has_command('ninja') && !has_command('make')) missing.push('make or ninja');
  return missing;
}

function fail(detail) {
  console.error(`korvath: the source archive builds the addon at install, which needs ${build_needs()}; ${detail}`);
  process.exit(1);
}

function build_from_source() {
  const missing = missing_tools();
  if (missing.length > 0) fail(`not found: ${missing.join(', ')}`);
  const { build } = require('./build');
  const tree = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-build-'));
  let failure = null;
  try {
    build(tree, ['-DCMAKE_BUILD_TYPE=Release'], { targets: ['korvath_addon'] });
    fs.mkdirSync(path.dirname(built_addon), { recursive: true });
    fs.copyFileSync(path.join(tree, 'korvath.node'), built_addon);
  } catch (error) {
    failure = error;
  } finally {
    fs.rmSync(tree, { recursive: true, force: true });
  }
  if (failure) fail(`the build failed: ${failure.message}`);
}

function main() {
  if (fs.existsSync(path.join(root, '.git'))) {
    const { build, flavours } = require('./build');
    build(...flavours.release);
    return;
  }
  // A copy of an installed folder rebuilds from scratch.
  fs.rmSync(path.join(root, 'build'), { recursive: true, force: true });
  build_from_source();
}

try {
  main();
} catch (error) {
  console.error(`korvath: ${error.message}`);
  process.exit(1);
}
