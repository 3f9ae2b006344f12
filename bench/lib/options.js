'use strict';
// Command-line options of bench/run.js.

const { SIZES, SHAPES } = require('./generate');

const WORKLOADS = ['parse', 'file', 'read', 'fields', 'steady', 'memory'];

const HELP = `usage: node --expose-gc bench/run.js [options]   (npm run bench -- [options])

  (default: corpus + 1k and 10k of every shape + 100k ascii and mb-esc, 5 rounds)
  --quick              CI scale: corpus + 1k and 10k generated (ascii, mb-esc), 3 rounds
  --full               every shape at 1k, 10k, 100k and 1M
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
  --publish            write docs/bench.json and docs/bench.svg (default for full-set runs)
  --no-publish         never write them
  --out=FILE           results JSON (default bench/results/latest.json)
  --chart-from=FILE    only redraw docs/bench.svg from a results JSON written before
`;

function parse_options(argv) {
  const options = {
    sizes: ['1k', '10k', '100k'],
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
  const list = (value) => (value === '' ? [] : value.split(','));
  for (const arg of argv) {
    const [flag, value] = arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, undefined];
    switch (flag) {
      case '--quick':
        Object.assign(options, { sizes: ['1k', '10k'], shapes: ['ascii', 'mb-esc'], large_shapes: null, rounds: 3, pair_rounds: 5, min_sample_ms: 10, slow_max: 10000, memory_entries: 50000, mode: 'quick' });
        break;
      case '--full':
        Object.assign(options, { sizes: Object.keys(SIZES), large_shapes: null, mode: 'full' });
        break;
      case '--sizes':
        options.sizes = list(value);
        options.large_shapes = null;
        options.subset = true;
        break;
      case '--shapes':
        options.shapes = list(value);
        options.large_shapes = null;
        options.subset = true;
        break;
      case '--only':
        options.only = new RegExp(value);
        options.subset = true;
        break;
      case '--corpus':
        options.corpus = value;
        break;
      case '--no-corpus':
        options.corpus = null;
        options.subset = true;
        break;
      case '--workloads':
        options.workloads = list(value);
        options.subset = true;
        break;
      case '--contenders':
        options.contenders = list(value);
        options.subset = true;
        break;
      case '--rounds':
        options.rounds = Number(value);
        break;
      case '--pair-rounds':
        options.pair_rounds = Number(value);
        break;
      case '--warmup':
        options.warmup = Number(value);
        break;
      case '--min-sample-ms':
        options.min_sample_ms = Number(value);
        break;
      case '--slow-max':
        options.slow_max = Number(value);
        break;
      case '--memory-entries':
        options.memory_entries = Number(value);
        break;
      case '--native':
        options.native = true;
        break;
      case '--no-build':
        options.build = false;
        break;
      case '--publish':
        options.publish = true;
        break;
      case '--no-publish':
        options.publish = false;
        break;
      case '--out':
        options.out = value;
        break;
      case '--chart-from':
        options.chart_from = value;
        break;
      case '--help':
      case '-h':
        process.stdout.write(HELP);
        process.exit(0);
        break;
      default:
        process.stderr.write(`unknown option ${arg}\n\n${HELP}`);
        process.exit(2);
    }
  }
  for (const size of options.sizes) if (!SIZES[size]) throw new Error(`unknown size ${size}`);
  for (const shape of options.shapes) if (!SHAPES[shape]) throw new Error(`unknown shape ${shape}`);
  for (const workload of options.workloads) if (!WORKLOADS.includes(workload)) throw new Error(`unknown workload ${workload}`);
  if (options.publish === undefined) options.publish = options.mode !== 'quick' && !options.subset;
  return options;
}

module.exports = { parse_options, WORKLOADS };
