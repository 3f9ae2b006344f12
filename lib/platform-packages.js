// The packages that hold the prebuilt native module, one per platform. The main package lists
// them as optional dependencies; each declares `os`, `cpu` and, on Linux, `libc`, so that a
// package manager installs only the one this machine can load, and index.js asks for that one
// by name. scripts/pack-all.js makes them from this table.
'use strict';
const fs = require('node:fs');

// `target` names the build of scripts/prebuild.js whose binary the package carries.
const platform_packages = [
  { name: 'korvath-linux-x64', os: 'linux', cpu: 'x64', libc: 'glibc', target: 'linux-x64' },
  { name: 'korvath-linux-arm64', os: 'linux', cpu: 'arm64', libc: 'glibc', target: 'linux-arm64' },
  { name: 'korvath-linux-x64-musl', os: 'linux', cpu: 'x64', libc: 'musl', target: 'linux-x64-musl' },
  { name: 'korvath-linux-arm64-musl', os: 'linux', cpu: 'arm64', libc: 'musl', target: 'linux-arm64-musl' },
  { name: 'korvath-win32-x64', os: 'win32', cpu: 'x64', target: 'win32-x64' },
  { name: 'korvath-darwin-x64', os: 'darwin', cpu: 'x64', target: 'darwin-x64' },
  { name: 'korvath-darwin-arm64', os: 'darwin', cpu: 'arm64', target: 'darwin-arm64' },
];

// The C library of this Linux: musl where its dynamic linker says so, else glibc. Reading
// ldd's script is how a musl system is told apart without starting a process; a system without
// it is asked through the process report, which names glibc's version where glibc runs.
function linux_libc() {
  try {
    const ldd = fs.readFileSync('/usr/bin/ldd', 'latin1');
    if (ldd.includes('musl')) return 'musl';
    if (ldd.includes('GNU C Library') || ldd.includes('GLIBC')) return 'glibc';
  } catch {
    // No ldd: asked below.
  }
  return process.report?.getReport?.().header?.glibcVersionRuntime ? 'glibc' : 'musl';
}

// The package for a platform, or undefined where none is published.
function package_for(platform = process.platform, arch = process.arch, libc = platform === 'linux' ? linux_libc() : undefined) {
  return platform_packages.find((pkg) => pkg.os === platform && pkg.cpu === arch && pkg.libc === libc);
}

module.exports = { platform_packages, package_for, linux_libc };
