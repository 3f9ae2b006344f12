'use strict';
// Command-line options of bench/run.js.

const { parseArgs } = require('node:util');

const { SIZES, SHAPES } = require('./generate');

const WORKLOADS = ['parse', 'file', 'read', 'fields', 'steady', 'memory', 'threads'];

const HELP = `usage: node --expose-gc bench/run.js [options]   (npm run bench -- [options])

  (default: corpus + 1, 1k and 10k of every shape + 100k and 1M ascii and mb-esc, 5 rounds)
  --quick              CI scale: corpus + 1, 1k and 10k generated (ascii, mb-esc), 3 rounds
  --full               every shape at 1, 1k, 10k, 100k and 1M
  --sizes=1k,10k,...   generated sizes (${Object.keys(SIZES).join(', ')}); --sizes= for none
  --shapes=ascii,...   generated shapes (${Object.keys(SHAPES).join(', ')})
  --only=REGEX         only inputs whose name matches
  --corpus=DIR         real catalogues (default ../shared/corpus); --no-corpus to skip them
  --workloads=LIST     of ${WORKLOADS.join(', ')}
  --contenders=IDS     only these contender ids (the reference checks run regardless)
  --rounds=N           measured rounds (median kept); --warmup=N unmeasured rounds first
  --pair-rounds=N      rounds of the paired passes, which time the closest comparisons (parseJson
                       against the floor and jsonc-parser, parseJsonFile against readFileSync +
                       JSON.parse) two contenders at a time; 0 skips them
  --min-sample-ms=MS   each sample repeats a call until it lasts this long
  --slow-max=N         leave momoa, json-source-map, json-to-ast out above N entries
  --memory-entries=N   retained-memory runs keep about N entries alive
  --native             also run build/bench/scanner_bench (GB/s of scanner, builder, UTF-8 check)
  --no-build           do not (re)build the addon and the floor first
  --publish            draw docs/bench.svg (default for full-set runs)
  --no-publish         never draw it
  --out=FILE           results JSON (default bench/results/latest.json)
  --chart-from=FILE    only redraw docs/bench.svg from a results JSON written before
`;

// The flags parseArgs knows; `--no-X` flags are booleans of their own.
const FLAGS = {
  quick: { type: 'boolean' },
  full: { type: 'boolean' },
  sizes: { type: 'string' },
  shapes: { type: 'string' },
  only: { type: 'string' },
  corpus: { type: 'string' },
  'no-corpus': { type: 'boolean' },
  workloads: { type: 'string' },
  contenders: { type: 'string' },
  rounds: { type: 'string' },
  'pair-rounds': { type: 'string' },
  warmup: { type: 'string' },
  'min-sample-ms': { type: 'string' },
  'slow-max': { type: 'string' },
  'memory-entries': { type: 'string' },
  native: { type: 'boolean' },
  'no-build': { type: 'boolean' },
  publish: { type: 'boolean' },
  'no-publish': { type: 'boolean' },
  out: { type: 'string' },
  'chart-from': { type: 'string' },
  help: { type: 'boolean', short: 'h' },
};

// The scale presets; flags given beside one override what it sets.
const PRESETS = {
  quick: { sizes: ['1', '1k', '10k'], shapes: ['ascii', 'mb-esc'], large_shapes: null, rounds: 3, pair_rounds: 5, min_sample_ms: 10, slow_max: 10000, memory_entries: 50000, mode: 'quick' },
  full: { sizes: Object.keys(SIZES), large_shapes: null, mode: 'full' },
};

function parse_options(argv) {
  let values;
  try {
    ({ values } = parseArgs({ args: argv, options: FLAGS, strict: true, allowPositionals: false }));
  } catch (error) {
    process.stderr.write(`${error.message}\n\n${HELP}`);
    process.exit(2);
  }
  if (values.help) {
    process.stdout.write(HELP);
    process.exit(0);
  }
  const options = {
    sizes: ['1', '1k', '10k', '100k', '1m'],
    shapes: Object.keys(SHAPES),
    // The largest default size in two shapes only, to keep the default run to a few minutes.
    large_shapes: ['ascii', 'mb-esc'],
    only: null,
    corpus: undefined,
    workloads: [...WORKLOADS],
    contenders: null,
    rounds: 5,
    pair_rounds: 15,
    warmup: 1,
    min_sample_ms: 20,
    slow_max: 100000,
    memory_entries: 200000,
    native: false,
    build: true,
    publish: undefined,
    out: null,
    chart_from: null,
    subset: false,
    mode: 'default',
  };
  if (values.quick) Object.assign(options, PRESETS.quick);
  if (values.full) Object.assign(options, PRESETS.full);
  const list = (value) => (value === '' ? [] : value.split(','));
  // Flags that pick a part of the inputs or of the work: such a run publishes nothing by default.
  const subset = (changes) => Object.assign(options, changes, { subset: true });
  if (values.sizes !== undefined) subset({ sizes: list(values.sizes), large_shapes: null });
  if (values.shapes !== undefined) subset({ shapes: list(values.shapes), large_shapes: null });
  if (values.only !== undefined) subset({ only: new RegExp(values.only) });
  if (values.corpus !== undefined) options.corpus = values.corpus;
  if (values['no-corpus']) subset({ corpus: null });
  if (values.workloads !== undefined) subset({ workloads: list(values.workloads) });
  if (values.contenders !== undefined) subset({ contenders: list(values.contenders) });
  const numbers = { rounds: 'rounds', 'pair-rounds': 'pair_rounds', warmup: 'warmup', 'min-sample-ms': 'min_sample_ms', 'slow-max': 'slow_max', 'memory-entries': 'memory_entries' };
  for (const [flag, key] of Object.entries(numbers)) if (values[flag] !== undefined) options[key] = Number(values[flag]);
  if (values.native) options.native = true;
  if (values['no-build']) options.build = false;
  if (values.publish) options.publish = true;
  if (values['no-publish']) options.publish = false;
  if (values.out !== undefined) options.out = values.out;
  if (values['chart-from'] !== undefined) options.chart_from = values['chart-from'];

  for (const size of options.sizes) if (!SIZES[size]) throw new Error(`unknown size ${size}`);
  for (const shape of options.shapes) if (!SHAPES[shape]) throw new Error(`unknown shape ${shape}`);
  for (const workload of options.workloads) if (!WORKLOADS.includes(workload)) throw new Error(`unknown workload ${workload}`);
  if (options.publish === undefined) options.publish = options.mode !== 'quick' && !options.subset;
  return options;
}

module.exports = { parse_options, WORKLOADS };
