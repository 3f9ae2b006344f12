'use strict';
// Runs the Google Benchmark of the scanner and entry builder (build/bench/scanner_bench) and
// reads its figures; first makes sure that it generates the very catalogues that this harness does.

const { spawnSync } = require('node:child_process');
const { SCANNER_BENCH } = require('./machine');
const { SIZES } = require('./generate');

function check_same_generated_text(inputs) {
  for (const input of inputs.filter((i) => i.group === 'generated' && i.entry_count <= 100000)) {
    const dump = spawnSync(SCANNER_BENCH, [`--dump=${input.shape}:${input.size}`], { maxBuffer: 1 << 30 });
    if (dump.status !== 0 || !dump.stdout.equals(Buffer.from(input.text))) {
      throw new Error(`scanner_bench generates a different ${input.name} than bench/lib/generate.js`);
    }
  }
}

function run_native(inputs) {
  check_same_generated_text(inputs);
  const shapes = [...new Set(inputs.filter((i) => i.group === 'generated').map((i) => i.shape))];
  const sizes = [...new Set(inputs.filter((i) => i.group === 'generated').map((i) => i.size))];
  // Three repetitions, of which the median is kept: the machine's speed shifts in phases of a
  // few seconds, longer than one benchmark runs.
  const args = [
    '--benchmark_format=json',
    '--benchmark_repetitions=3',
    '--benchmark_report_aggregates_only=true',
    `--shapes=${shapes.join(',')}`,
    `--sizes=${sizes.map((s) => SIZES[s]).join(',')}`,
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
