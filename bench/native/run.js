#!/usr/bin/env node
// Runs every native benchmark of the bench build (build/bench/bench/*_bench), one after the
// other, passing this script's arguments to each (for example --benchmark_filter=...); the
// scanner benchmark also gets the generated catalogues of bench/lib/generate.js.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { SHAPES, write_catalogues } = require('../lib/generate');

const dir = path.resolve(__dirname, '..', '..', 'build', 'bench', 'bench');
let names;
try {
  names = fs.readdirSync(dir).filter((name) => name.endsWith('_bench')).sort();
} catch {
  names = [];
}
if (names.length === 0) {
  console.error(`no benchmarks in ${dir}: build them with \`node scripts/build.js --bench\``);
  process.exit(1);
}
const generated = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-native-'));
process.on('exit', () => fs.rmSync(generated, { recursive: true, force: true }));
write_catalogues(generated, Object.keys(SHAPES), ['1k', '10k', '100k', '1m']);
let failed = 0;
for (const name of names) {
  console.log(`\n== ${name}`);
  const args = name === 'scanner_bench' ? [`--generated=${generated}`, ...process.argv.slice(2)] : process.argv.slice(2);
  const result = spawnSync(path.join(dir, name), args, { stdio: 'inherit' });
  if (result.error || result.status !== 0) {
    console.error(`${name} failed: ${result.error ? result.error.message : `exit status ${result.status ?? result.signal}`}`);
    failed += 1;
  }
}
process.exit(failed === 0 ? 0 : 1);
