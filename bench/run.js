#!/usr/bin/env node
// The benchmark: korvath against what users would otherwise pick, and against the Node-API
// floor, over the real catalogues and generated ones. `npm run bench -- --help` for options.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { parse_options } = require('./lib/options');
const { DEFAULT_CORPUS, corpus_inputs, generated_inputs, make_temp_directory } = require('./lib/inputs');
const { make_contenders, FLOOR_PATH } = require('./lib/contenders');
const { true_entries, check_module_entries, check_against, MismatchError } = require('./lib/verify');
const { time_interleaved, settle, paired_ratio } = require('./lib/timing');
const { measure_retained } = require('./lib/memory');
const { describe_machine } = require('./lib/machine');
const { run_native } = require('./lib/native');
const report = require('./lib/report');
const { bar_chart } = require('./lib/svg');
const { measure_threads, threads_table } = require('./lib/threads');

const root = path.resolve(__dirname, '..');

// The pairs that the closest comparisons rest on, timed once more on their own, two to a
// round: this machine runs in phases of a few seconds that differ by up to 2x, and with all
// contenders a round outlasts a phase, so the two samples of one round may come from
// different phases. Alone, the two samples of a round lie a few tens of milliseconds apart.
const PAIRED = {
  parse: [
    ['parseJson', 'floor'],
    ['parseJson', 'jsonc-parser'],
    ['parseJson-bytes', 'parseJson'],
  ],
  file: [['parseJsonFile', 'readFile+JSON.parse']],
};

// Which contenders each workload times; the first ids are the ones the comparisons are about.
const WORKLOAD_CONTENDERS = {
  parse: ['parseJson', 'parseJson-bytes', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser', 'momoa', 'json-source-map', 'json-to-ast'],
  file: ['parseJsonFile', 'readFile+parseJson', 'readFile+JSON.parse'],
  read: ['parseJson', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser', 'momoa'],
  fields: ['parseJson', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser', 'momoa'],
  steady: ['parseJson', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser'],
  memory: ['parseJson', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser'],
  threads: ['parseJson', 'JSON.parse'],
};

// Where a helper's own comparisons plug in: each file in bench/extensions/ exports any of
// { contenders: [...], workload_contenders: { workload: [ids] }, comparisons: [...] }, which
// join the lists above (contenders as make_contenders makes them, comparisons as
// lib/report.js's COMPARISONS rows).
const extensions = fs.existsSync(path.join(__dirname, 'extensions'))
  ? fs.readdirSync(path.join(__dirname, 'extensions')).filter((f) => f.endsWith('.js')).sort().map((f) => require(path.join(__dirname, 'extensions', f)))
  : [];
for (const extension of extensions) {
  for (const [workload, ids] of Object.entries(extension.workload_contenders ?? {})) {
    WORKLOAD_CONTENDERS[workload] = [...(WORKLOAD_CONTENDERS[workload] ?? []), ...ids];
  }
}

function log(message) {
  process.stderr.write(message + '\n');
}

function build_addons(options) {
  const steps = [['the addon', []]];
  if (!fs.existsSync(FLOOR_PATH) || options.native) steps.push(['the floor and native benchmarks', ['--bench']]);
  for (const [what, args] of steps) {
    log(`building ${what} (node scripts/build.js ${args.join(' ')})`);
    const run = spawnSync(process.execPath, [path.join(root, 'scripts', 'build.js'), ...args], { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
    if (run.status !== 0) log(`warning: building ${what} failed; using what is already built`);
  }
}

// Checks every contender that will be timed on this input; answers the ids that passed.
function verify_input(input, contenders, wanted_ids) {
  const json = contenders.get('JSON.parse');
  const truth = true_entries(input, json.entries(json.parse(input)));
  if (truth.length !== input.entry_count) {
    throw new MismatchError(`${input.name}: ${truth.length} entries found, JSON.parse has ${input.entry_count}`);
  }
  const passed = new Set();
  for (const id of wanted_ids) {
    const contender = contenders.get(id);
    if (contender.missing) continue;
    const entries = contender.entries(contender.parse(input), input);
    if (contender.floor) {
      if (entries.length !== input.entry_count) throw new MismatchError(`floor: ${entries.length} instances, expected ${input.entry_count}`);
    } else if (contender.module) {
      check_module_entries(input, contender.name, truth, entries);
    } else {
      check_against(input, contender.name, truth, entries, { positions: contender.positions, in_order: contender.positions });
    }
    passed.add(id);
  }
  return passed;
}

async function main() {
  const options = parse_options(process.argv.slice(2));
  if (options.chart_from) {
    const record = JSON.parse(fs.readFileSync(options.chart_from, 'utf8'));
    const names = Object.fromEntries(make_contenders().list.map((c) => [c.id, c.name]));
    fs.writeFileSync(path.join(root, 'docs', 'bench.svg'), chart(record.results.parse, record.machine, names));
    log('chart written to docs/bench.svg');
    return;
  }
  if (options.build) build_addons(options);
  const { list: own, korvath } = make_contenders();
  const list = [...own, ...extensions.flatMap((e) => e.contenders ?? [])];
  const contenders = new Map(list.map((c) => [c.id, c]));
  for (const c of list) if (c.missing) log(`note: ${c.name} is not available: ${c.missing.split('\n')[0]}`);

  const corpus_dir = options.corpus === undefined ? DEFAULT_CORPUS : options.corpus;
  const temp = make_temp_directory();
  let inputs = [...corpus_inputs(corpus_dir), ...generated_inputs(temp, options.sizes, options.shapes, options.large_shapes)];
  if (options.only) inputs = inputs.filter((input) => options.only.test(input.name));
  if (!inputs.length) throw new Error('no inputs selected');

  const machine = describe_machine();
  log(`${machine.cpu}, ${machine.cores} cores, Node ${machine.node}, entry scan: ${machine.scan_path}`);
  log(`${inputs.length} inputs, workloads ${options.workloads.join(', ')}, ${options.rounds} rounds`);

  const results = {};
  const contender_names = Object.fromEntries(list.map((c) => [c.id, c.name]));
  for (const input of inputs) {
    const ids_for = (workload) =>
      WORKLOAD_CONTENDERS[workload].filter((id) => {
        const c = contenders.get(id);
        if (options.contenders && !options.contenders.includes(id)) return false;
        if (c.slow && input.entry_count > options.slow_max) return false;
        if ((workload === 'read' || workload === 'fields') && !c.read_all) return false;
        // Memory and threads are about whole catalogues: the one-entry input is for the call's cost.
        if ((workload === 'memory' || workload === 'threads') && input.entry_count < 1000) return false;
        if (workload === 'threads' && input.group !== 'corpus') return false;
        return !c.missing;
      });
    const wanted = new Set(options.workloads.flatMap(ids_for));
    const passed = verify_input(input, contenders, wanted);
    log(`${input.name}: ${input.entry_count} entries, ${(input.bytes / 1024).toFixed(0)} KiB; results of ${[...passed].join(', ')} checked`);
    for (const workload of options.workloads) {
      const ids = ids_for(workload).filter((id) => passed.has(id));
      if (!ids.length) continue;
      const run = { input: input.name, group: input.group, entries: input.entry_count, bytes: input.bytes };
      if (workload === 'memory') {
        run.memory = ids.map((id) => measure_retained(id, input.path, input.entry_count, options.memory_entries));
      } else if (workload === 'threads') {
        run.threads = await measure_threads(ids, input);
      } else {
        const timed = ids.map((id) => {
          const c = contenders.get(id);
          if (workload === 'read') return { id, work: () => c.read_all(c.parse(input)) };
          if (workload === 'fields') {
            const parsed = c.parse(input);
            return { id, work: () => c.read_all(parsed) };
          }
          return { id, work: () => c.parse(input) };
        });
        run.timings = await time_interleaved(timed, {
          entries: input.entry_count,
          rounds: options.rounds,
          warmup_rounds: options.warmup,
          min_sample_ms: options.min_sample_ms,
          steady: workload === 'steady',
        });
        for (const [a, b] of options.pair_rounds > 0 ? PAIRED[workload] ?? [] : []) {
          const pair = timed.filter((t) => t.id === a || t.id === b);
          if (pair.length !== 2) continue;
          await settle();
          const timings = await time_interleaved(pair, {
            entries: input.entry_count,
            rounds: options.pair_rounds,
            warmup_rounds: options.warmup,
            min_sample_ms: options.min_sample_ms,
          });
          (run.pairs ??= []).push({ ids: [a, b], rounds: options.pair_rounds, timings });
        }
      }
      (results[workload] ??= []).push(run);
      await settle();
    }
  }

  const native = options.native ? run_native(inputs) : null;
  const comparisons = [...report.evaluate_comparisons(results, extensions.flatMap((e) => e.comparisons ?? [])), report.native_comparison(native)];

  const out = [];
  out.push(`# korvath benchmark, ${machine.date}`);
  out.push(`${machine.cpu} (${machine.cores} cores, ${machine.cpu_flags.join(' ')}), ${machine.os}, Node ${machine.node} (V8 ${machine.v8})`);
  out.push(`entry scan path: ${machine.scan_path}`);
  const titles = {
    parse: 'parse only, text in memory',
    file: 'parse a file',
    read: 'parse and read key, value, line and col of every entry',
    fields: 'read key, value, line and col of every entry of a result parsed beforehand',
    steady: 'steady parse-and-drop loop, collection and finalisers included',
  };
  for (const workload of ['parse', 'file', 'read', 'fields', 'steady']) {
    if (!results[workload]) continue;
    out.push('', `## ${titles[workload]} (ns per entry, median of ${options.rounds} rounds)`, '');
    out.push(report.timing_table(workload, results[workload], contender_names));
  }
  if (results.parse) {
    out.push('', '## the same catalogue as UTF-8 bytes (a Buffer) and as a string', '');
    out.push(report.pair_table(results.parse, 'parseJson-bytes', 'parseJson', 'bytes / string'));
  }
  if (results.memory) {
    out.push('', '## retained memory after collection', '', report.memory_table(results.memory, contender_names));
  }
  if (results.threads) {
    out.push('', '## throughput on worker threads (collection included)', '', threads_table(results.threads, contender_names, report.markdown_table));
  }
  if (native) out.push('', '## native (Google Benchmark)', '', report.native_table(native));
  // An extension's own section (after_run), for what the run's inputs and workloads cannot hold.
  const extension_records = [];
  for (const extension of extensions.filter((e) => e.after_run)) {
    const { markdown, record: extra } = await extension.after_run({ corpus_dir, rounds: options.rounds, log });
    out.push('', markdown);
    extension_records.push(extra);
  }
  out.push('', '## comparisons', '', report.comparisons_text(comparisons), '');
  process.stdout.write(out.join('\n'));

  const record = { machine, options: { ...options, only: options.only?.source ?? null }, inputs: inputs.map(({ text, ...rest }) => rest), results, native, comparisons, extensions: extension_records };
  const out_file = options.out ?? path.join(__dirname, 'results', 'latest.json');
  fs.mkdirSync(path.dirname(out_file), { recursive: true });
  fs.writeFileSync(out_file, JSON.stringify(record, null, 1) + '\n');
  log(`results written to ${path.relative(process.cwd(), out_file)}`);
  if (options.publish && results.parse) {
    fs.writeFileSync(path.join(root, 'docs', 'bench.svg'), chart(results.parse, machine, contender_names));
    log(`chart written to docs/bench.svg, from the figures of ${path.relative(process.cwd(), out_file)}`);
  }
}

// The main comparison: parse only, on the real catalogues and the largest generated inputs. Bars
// show each contender's best round: the shared machine's speed shifts in phases of seconds, and a
// median over rounds lands in either phase; the ratios are paired round by round.
function chart(parse_runs, machine, contender_names) {
  const largest = Math.max(...parse_runs.filter((r) => r.group === 'generated' && r.entries <= 100000).map((r) => r.entries), 0);
  const shown = parse_runs.filter((r) => r.group === 'corpus' || (r.entries === largest && /-(ascii|mb-esc)-/.test(r.input)));
  const order = ['parseJson', 'floor', 'floor-external', 'JSON.parse', 'jsonc-parser', 'momoa', 'json-source-map', 'json-to-ast'];
  const groups = shown.map((run) => {
    const base = run.timings.find((t) => t.id === 'JSON.parse');
    const bars = order
      .map((id) => run.timings.find((t) => t.id === id))
      .filter(Boolean)
      .map((t) => ({ id: t.id, name: contender_names[t.id], ns: t.min_ns_per_entry, ratio: paired_ratio(t, base) }));
    return { label: `${run.input} (${run.entries})`, bars };
  });
  const present = new Set(groups.flatMap((g) => g.bars.map((b) => b.id)));
  return bar_chart({
    title: 'Time per entry to get every key and value (and position) of a catalogue',
    subtitle: `${machine.date.slice(0, 10)} · ${machine.cpu}, ${machine.cores} cores · Node ${machine.node} · entry scan ${machine.scan_path}`,
    groups,
    legend: order.filter((id) => present.has(id)).map((id) => ({ id, name: contender_names[id] })),
  });
}

main().catch((error) => {
  console.error(error instanceof MismatchError ? `MISMATCH: ${error.message}` : error);
  process.exit(1);
});
