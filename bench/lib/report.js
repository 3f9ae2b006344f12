'use strict';
// Tables for the terminal (Markdown, so they paste into documents) and the summary of the
// comparisons that the benchmark is about: each a ratio of two contenders with its limit.
// Every ratio is the median of per-round ratios (see paired_ratio), not a ratio of medians.

const { paired_ratio } = require('./timing');

const BASELINES = {
  parse: ['JSON.parse', 'jsonc-parser'],
  read: ['JSON.parse', 'jsonc-parser'],
  fields: ['JSON.parse', 'jsonc-parser'],
  steady: ['JSON.parse', 'jsonc-parser'],
  file: ['readFile+JSON.parse', null],
};

function markdown_table(header, rows) {
  const widths = header.map((h, i) => Math.max(String(h).length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => '| ' + cells.map((c, i) => String(c).padEnd(widths[i])).join(' | ') + ' |';
  return [line(header), '| ' + widths.map((w) => '-'.repeat(w)).join(' | ') + ' |', ...rows.map(line)].join('\n');
}

function ns(value) {
  return value === undefined ? '' : value >= 100 ? Math.round(value).toString() : value.toFixed(1);
}

function ratio(value) {
  return value === undefined || !Number.isFinite(value) ? '' : value.toFixed(2);
}

// One table per workload: a row per input and contender, with its ratios to the baselines.
function timing_table(workload, results, contender_names) {
  const [first, second] = BASELINES[workload];
  // The steady loop counts collection in every sample already.
  const gc = workload !== 'steady';
  const header = ['input', 'entries', 'contender', 'ns/entry', 'min', `× ${first}`];
  if (second) header.push(`× ${second}`);
  if (gc) header.push('ns/entry +GC', `× ${first} +GC`, ...(second ? [`× ${second} +GC`] : []));
  const rows = [];
  for (const run of results) {
    const by_id = new Map(run.timings.map((t) => [t.id, t]));
    for (const timing of run.timings) {
      const row = [run.input, run.entries, contender_names[timing.id], ns(timing.ns_per_entry), ns(timing.min_ns_per_entry)];
      row.push(ratio(paired_ratio(timing, by_id.get(first))));
      if (second) row.push(ratio(paired_ratio(timing, by_id.get(second))));
      if (gc) {
        row.push(ns(timing.gc_ns_per_entry), ratio(paired_ratio(timing, by_id.get(first), { gc: true })));
        if (second) row.push(ratio(paired_ratio(timing, by_id.get(second), { gc: true })));
      }
      rows.push(row);
    }
  }
  return markdown_table(header, rows);
}

// The ratio of two contenders on every input, from their own paired pass where the run has one.
function pair_table(runs, a, b, label) {
  const rows = runs.map((run) => {
    const pair = run.pairs?.find((p) => p.ids[0] === a && p.ids[1] === b);
    const by_id = new Map((pair?.timings ?? run.timings).map((t) => [t.id, t]));
    return [run.input, run.entries, ns(by_id.get(a)?.ns_per_entry), ns(by_id.get(b)?.ns_per_entry),
      ratio(paired_ratio(by_id.get(a), by_id.get(b))), pair ? 'paired' : 'main'];
  });
  return markdown_table(['input', 'entries', `${a} ns/entry`, `${b} ns/entry`, label, 'pass'], rows);
}

function memory_table(results, contender_names) {
  const header = ['input', 'entries', 'contender', 'RSS B/entry', 'heap B/entry', 'external B/entry', '× JSON.parse (RSS)', '× JSON.parse (heap+ext)', 'RSS left after drop B/entry'];
  const rows = [];
  for (const run of results) {
    const base = run.memory.find((m) => m.contender === 'JSON.parse');
    for (const m of run.memory) {
      rows.push([
        run.input,
        run.entries,
        contender_names[m.contender],
        Math.round(m.rss_bytes_per_entry),
        Math.round(m.heap_bytes_per_entry),
        Math.round(m.external_bytes_per_entry),
        base ? ratio(m.rss_bytes_per_entry / base.rss_bytes_per_entry) : '',
        base ? ratio((m.heap_bytes_per_entry + m.external_bytes_per_entry) / (base.heap_bytes_per_entry + base.external_bytes_per_entry)) : '',
        Math.round(m.rss_after_drop_bytes_per_entry),
      ]);
    }
  }
  return markdown_table(header, rows);
}

function native_table(native) {
  const rows = native.benchmarks.map((b) => [b.name, b.gb_per_s.toFixed(2), ns(b.ns_per_entry)]);
  return markdown_table(['benchmark', 'GB/s', 'ns/entry'], rows);
}

// The comparisons the benchmark is about, each judged with collection counted (the goal) and
// shown without it too. `inputs` picks the inputs it is made on; a new comparison is one more
// row here (a helper's own bench file may add rows through run.js's hooks).
const CORPUS = (run) => run.group === 'corpus';
const COMPARISONS = [
  { what: 'parseJson vs JSON.parse + entries (real catalogues)', workload: 'parse', a: 'parseJson', b: 'JSON.parse', limit: 0.6, inputs: CORPUS },
  { what: 'parseJson vs jsonc-parser', workload: 'parse', a: 'parseJson', b: 'jsonc-parser', limit: 0.8 },
  { what: 'parseJson vs momoa', workload: 'parse', a: 'parseJson', b: 'momoa', limit: 0.2 },
  { what: 'parseJson vs the Node-API floor (a wrap per instance)', workload: 'parse', a: 'parseJson', b: 'floor', limit: 1.15 },
  { what: 'parseJson vs the External floor (an External per instance, no wrap)', workload: 'parse', a: 'parseJson', b: 'floor-external', limit: 1.15 },
  { what: 'parse and read four fields: parseJson vs JSON.parse + entries (real catalogues)', workload: 'read', a: 'parseJson', b: 'JSON.parse', limit: 1.0, inputs: CORPUS },
  { what: 'parse and read four fields: parseJson vs jsonc-parser (real catalogues)', workload: 'read', a: 'parseJson', b: 'jsonc-parser', limit: 0.6, inputs: CORPUS },
  { what: 'a one-entry call: parseJson vs JSON.parse + entries', workload: 'parse', a: 'parseJson', b: 'JSON.parse', limit: 2.0, inputs: (run) => run.entries === 1 },
  { what: 'parseJsonFile vs readFileSync + JSON.parse + entries (real catalogues)', workload: 'file', a: 'parseJsonFile', b: 'readFile+JSON.parse', limit: 1.0, strict: true, inputs: CORPUS },
];

// Each comparison: for every input where it can be made, the ratio and whether it is within its limit.
function evaluate_comparisons(results, extra = []) {
  // From the pair's own pass where the run has one, else from the main pass.
  const ratio_of = (workload, a, b, gc, inputs = () => true) =>
    (results[workload] ?? []).filter(inputs).map((run) => {
      const pair = run.pairs?.find((p) => p.ids[0] === a && p.ids[1] === b);
      const by_id = new Map((pair?.timings ?? run.timings).map((t) => [t.id, t]));
      return { input: run.input, group: run.group, ratio: paired_ratio(by_id.get(a), by_id.get(b), { gc }), paired_pass: Boolean(pair) };
    }).filter((r) => Number.isFinite(r.ratio));
  const judge = (rows, limit, strict = false) => ({
    limit,
    strict,
    rows: rows.map((r) => ({ ...r, met: strict ? r.ratio < limit : r.ratio <= limit })),
    met: rows.length > 0 && rows.every((r) => (strict ? r.ratio < limit : r.ratio <= limit)),
    worst: rows.length ? Math.max(...rows.map((r) => r.ratio)) : undefined,
  });
  const comparisons = [];
  for (const c of [...COMPARISONS, ...extra]) {
    const with_gc = judge(ratio_of(c.workload, c.a, c.b, true, c.inputs), c.limit, c.strict);
    const without = judge(ratio_of(c.workload, c.a, c.b, false, c.inputs), c.limit, c.strict);
    comparisons.push({ what: c.what, ...with_gc, without_gc: without });
  }
  // A one-entry call in microseconds: within 1.5 µs, or within 2x JSON.parse (above).
  const small = (results.parse ?? []).filter((run) => run.entries === 1).map((run) => {
    const t = run.timings.find((x) => x.id === 'parseJson');
    return t && { input: run.input, ratio: t.gc_ns_per_entry / 1000, without: t.ns_per_entry / 1000 };
  }).filter(Boolean);
  if (small.length) {
    comparisons.push({ what: 'a one-entry call, µs per call', ...judge(small, 1.5), without_gc: judge(small.map((r) => ({ ...r, ratio: r.without })), 1.5) });
  }
  // Growth: ns per entry at the largest generated size over that at 1k, per shape.
  const growth = (gc) => {
    const runs = (results.parse ?? []).filter((run) => run.group === 'generated');
    const rows = [];
    for (const run of runs.filter((r) => r.entries === 1000)) {
      const shape = run.input.replace(/-1k$/, '');
      const largest = runs.filter((r) => r.input.startsWith(shape + '-') && r.input.replace(/-[^-]+$/, '') === shape)
        .reduce((best, r) => (r.entries > (best?.entries ?? 1000) ? r : best), null);
      if (!largest) continue;
      const at = (r) => r.timings.find((t) => t.id === 'parseJson')?.[gc ? 'gc_ns_per_entry' : 'ns_per_entry'];
      rows.push({ input: `${shape} ${largest.entries} / 1000`, ratio: at(largest) / at(run) });
    }
    return rows.filter((r) => Number.isFinite(r.ratio));
  };
  comparisons.push({ what: 'cost per entry, largest generated size against 1k', ...judge(growth(true), 1.3), without_gc: judge(growth(false), 1.3) });
  const memory_ratio = (id, field) =>
    (results.memory ?? [])
      .map((run) => {
        const ours = run.memory.find((m) => m.contender === id);
        const base = run.memory.find((m) => m.contender === 'JSON.parse');
        return { input: run.input, group: run.group, ratio: ours && base ? ours[field] / Math.max(base[field], 1) : NaN };
      })
      .filter((r) => Number.isFinite(r.ratio));
  comparisons.push({ what: 'retained memory (RSS) per entry: parseJson vs JSON.parse + entries', ...judge(memory_ratio('parseJson', 'rss_bytes_per_entry'), 1.2) });
  comparisons.push({
    what: 'resident memory left after drop and collection: parseJson vs JSON.parse + entries',
    ...judge(memory_ratio('parseJson', 'rss_after_drop_bytes_per_entry'), 1.5),
  });
  if (results.threads) {
    const rows = results.threads.map((run) => {
      const ours = run.threads.find((t) => t.contender === 'parseJson');
      const base = run.threads.find((t) => t.contender === 'JSON.parse');
      return { input: run.input, ratio: ours && base ? base.speedup / ours.speedup : NaN };
    }).filter((r) => Number.isFinite(r.ratio));
    comparisons.push({ what: "8 workers' speed-up: JSON.parse's over parseJson's (≤ 1 when parseJson scales as well)", ...judge(rows, 1.0) });
  }
  return comparisons;
}

const NATIVE_WHAT = 'native scan + entry builder (at least 3 GB/s) and UTF-8 check (at least 10 GB/s), real catalogues';

function native_comparison(native) {
  if (!native) return { native: true, what: NATIVE_WHAT, note: 'not run: add --native' };
  const corpus = native.benchmarks.filter((b) => b.corpus);
  const of = (kind) => corpus.filter((b) => b.kind === kind);
  const slowest = (rows) => (rows.length ? Math.min(...rows.map((b) => b.gb_per_s)) : undefined);
  // Judged on `records`, the native work that parseJson does per entry.
  const records = slowest(of('records'));
  const utf8 = slowest(of('validate_utf8'));
  return {
    native: true,
    what: NATIVE_WHAT,
    scan_min_gb_per_s: slowest(of('scan')),
    records_min_gb_per_s: records,
    validate_min_gb_per_s: utf8,
    met: records !== undefined && utf8 !== undefined && records >= 3 && utf8 >= 10,
  };
}

function comparisons_text(comparisons) {
  const lines = [];
  for (const g of comparisons) {
    if (g.note) {
      lines.push(`${g.what}: ${g.note}`);
      continue;
    }
    if (g.native) {
      lines.push(
        `${g.what}: slowest file: scan ${g.scan_min_gb_per_s?.toFixed(2)}, scan + records ${g.records_min_gb_per_s?.toFixed(2)}, UTF-8 ${g.validate_min_gb_per_s?.toFixed(2)} GB/s: ${g.met ? 'within' : 'BEYOND'}`,
      );
      continue;
    }
    if (!g.rows.length) {
      lines.push(`${g.what}: not measured in this run`);
      continue;
    }
    const missed = g.rows.filter((r) => !r.met).map((r) => `${r.input} ${r.ratio.toFixed(2)}`);
    const without = g.without_gc?.rows.length ? ` (without collection: worst ${g.without_gc.worst.toFixed(2)})` : '';
    lines.push(
      `${g.what}: ${g.strict ? '<' : '≤'} ${g.limit}, collection counted: worst ${g.worst.toFixed(2)}${without}: ${g.met ? 'within on every input' : 'BEYOND on ' + missed.join(', ')}`,
    );
    lines.push(`        each input: ${g.rows.map((r) => `${r.input} ${r.ratio.toFixed(2)}`).join(', ')}`);
    if (g.rows.some((r) => r.paired_pass)) {
      lines.push(`        from the paired pass (these two contenders alone, ${g.rows.filter((r) => r.paired_pass).length} of ${g.rows.length} inputs)`);
    }
  }
  return lines.join('\n');
}

module.exports = { markdown_table, timing_table, pair_table, memory_table, native_table, evaluate_comparisons, native_comparison, comparisons_text, BASELINES };
