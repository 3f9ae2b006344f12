'use strict';
// What the figures were measured on.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..', '..');
const SCANNER_BENCH = path.join(root, 'build', 'bench', 'bench', 'scanner_bench');

function cpu_model() {
  try {
    const line = fs.readFileSync('/proc/cpuinfo', 'utf8').split('\n').find((l) => l.startsWith('model name'));
    if (line) return line.split(':')[1].trim();
  } catch {
    // not Linux: fall back to what Node knows
  }
  return os.cpus()[0]?.model ?? 'unknown';
}

function cpu_flags() {
  try {
    const line = fs.readFileSync('/proc/cpuinfo', 'utf8').split('\n').find((l) => l.startsWith('flags'));
    const flags = new Set(line.split(':')[1].trim().split(/\s+/));
    return ['sse2', 'avx2', 'avx512bw'].filter((f) => flags.has(f));
  } catch {
    return [];
  }
}

// The entry-scan path (how the scanner classifies its blocks), from the native benchmark.
function scan_path() {
  if (!fs.existsSync(SCANNER_BENCH)) return 'unknown';
  const run = spawnSync(SCANNER_BENCH, ['--scan-path'], { encoding: 'utf8' });
  return run.status === 0 && run.stdout.trim() ? run.stdout.trim() : 'unknown';
}

function describe_machine() {
  return {
    date: new Date().toISOString(),
    cpu: cpu_model(),
    cores: os.availableParallelism?.() ?? os.cpus().length,
    cpu_flags: cpu_flags(),
    memory_gib: Math.round(os.totalmem() / 2 ** 30),
    os: `${os.type()} ${os.release()} ${os.arch()}`,
    node: process.version,
    v8: process.versions.v8,
    napi: process.versions.napi,
    scan_path: scan_path(),
  };
}

module.exports = { describe_machine, SCANNER_BENCH };
