'use strict';
// Runs the Google Benchmark of the scanner and entry builder (build/bench/scanner_bench) over
// the real catalogues and the very generated ones that this harness times, and reads its figures.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { SCANNER_BENCH } = require('./machine');

function run_native(inputs) {
  const generated = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-native-'));
  try {
    for (const input of inputs.filter((i) => i.group === 'generated')) fs.writeFileSync(path.join(generated, `${input.name}.json`), input.text);
    return run_scanner_bench(generated);
  } finally {
    fs.rmSync(generated, { recursive: true, force: true });
  }
}

function run_scanner_bench(generated) {
  // Three repetitions, of which the median is kept: the machine's speed shifts in phases of a
  // few seconds, longer than one benchmark runs.
  const args = [
    '--benchmark_format=json',
    '--benchmark_repetitions=3',
    '--benchmark_report_aggregates_only=true',
    `--generated=${generated}`,
  ];
  const run = spawnSync(SCANNER_BENCH, args, { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'inherit'] });
  if (run.status !== 0) throw new Error(`scanner_bench failed (status ${run.status})`);
  const parsed = JSON.parse(run.stdout);
  return {
    context: parsed.context,
    benchmarks: parsed.benchmarks
      .filter((b) => (b.aggregate_name ?? 'median') === 'median')
      .map((b) => {
        const name = b.run_name ?? b.name;
        const [kind, input] = name.split('/');
        return { name, kind, input, corpus: !input.startsWith('gen-'), gb_per_s: b.GBps, ns_per_entry: b.ns_per_entry };
      }),
  };
}

module.exports = { run_native };
