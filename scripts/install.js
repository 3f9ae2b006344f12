#!/usr/bin/env node
// The package's install step. An installed package uses its prebuilt binary for this platform
// (prebuilds/<platform>-<arch>/, chosen by node-gyp-build) when one loads, and compiles nothing.
// Otherwise, or with `npm install --build-from-source`, it builds the addon from the shipped
// sources in a temporary CMake tree and keeps only build/release/korvath.node, so that the
// installed folder can be copied or moved and rebuilt anywhere. A checkout of the repository
// always builds from source, in place (build/release), as a contributor expects.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const built_addon = path.join(root, 'build', 'release', 'korvath.node');
const target = `${process.platform}-${process.arch}`;

// Why no prebuilt binary serves this machine, or null when one loads.
function prebuilt_failure() {
  // Only prebuilds/: a binary left in build/ by an earlier build from source does not count.
  process.env.PREBUILDS_ONLY = '1';
  let file;
  try {
    file = require('node-gyp-build').resolve(root);
  } catch {
    return `no prebuilt binary is shipped for ${target}`;
  }
  try {
    require(file);
    return null;
  } catch (error) {
    return `the prebuilt ${path.relative(root, file)} does not load here (${String(error.message).split('\n')[0]})`;
  }
}

function has_command(command, args = ['--version']) {
  const result = spawnSync(command, args, { stdio: 'ignore' });
  return !result.error && result.status === 0;
}

// What to install on this system for a build from source, as one command where we know it.
function build_needs() {
  const needs = 'CMake 3.20+, a C++20 compiler and make or ninja';
  if (process.platform === 'darwin') return `${needs} (here: xcode-select --install; brew install cmake)`;
  if (process.platform === 'win32') return `${needs} (here: Visual Studio Build Tools with "Desktop development with C++", and CMake)`;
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

function fail(reason, detail) {
  console.error(`korvath: ${reason}; building the addon from source needs ${build_needs()}; ${detail}`);
  process.exit(1);
}

function build_from_source(reason) {
  const missing = missing_tools();
  if (missing.length > 0) fail(reason, `not found: ${missing.join(', ')}`);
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
  if (failure) fail(reason, `the build failed: ${failure.message}`);
}

function main() {
  if (fs.existsSync(path.join(root, '.git'))) {
    const { build, flavours } = require('./build');
    build(...flavours.release);
    return;
  }
  const requested = /^(true|1)$/.test(process.env.npm_config_build_from_source || '');
  const reason = requested ? 'a build from source was asked for' : prebuilt_failure();
  // What index.js loads is then the one binary this step chose.
  fs.rmSync(path.join(root, 'build'), { recursive: true, force: true });
  if (reason !== null) build_from_source(reason);
}

try {
  main();
} catch (error) {
  console.error(`korvath: ${error.message}`);
  process.exit(1);
}
