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
  const header = ['input', 'entries', 'contender', 'ns/entry', 'min', `× ${first}`];
  if (second) header.push(`× ${second}`);
  const rows = [];
  for (const run of results) {
    const by_id = new Map(run.timings.map((t) => [t.id, t]));
    for (const timing of run.timings) {
      const row = [run.input, run.entries, contender_names[timing.id], ns(timing.ns_per_entry), ns(timing.min_ns_per_entry)];
      row.push(ratio(paired_ratio(timing, by_id.get(first))));
      if (second) row.push(ratio(paired_ratio(timing, by_id.get(second))));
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
  const header = ['input', 'entries', 'contender', 'RSS B/entry', 'heap B/entry', 'external B/entry', '× JSON.parse (RSS)', '× JSON.parse (heap+ext)'];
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
      ]);
    }
  }
  return markdown_table(header, rows);
}

function native_table(native) {
  const rows = native.benchmarks.map((b) => [b.name, b.gb_per_s.toFixed(2), ns(b.ns_per_entry)]);
  return markdown_table(['benchmark', 'GB/s', 'ns/entry'], rows);
}

// Each comparison: for every input where it can be made, the ratio and whether it is within its limit.
function evaluate_comparisons(results) {
  // From the pair's own pass where the run has one, else from the main pass.
  const ratio_of = (workload, a, b) =>
    (results[workload] ?? []).map((run) => {
      const pair = run.pairs?.find((p) => p.ids[0] === a && p.ids[1] === b);
      const by_id = new Map((pair?.timings ?? run.timings).map((t) => [t.id, t]));
      return { input: run.input, group: run.group, ratio: paired_ratio(by_id.get(a), by_id.get(b)), paired_pass: Boolean(pair) };
    }).filter((r) => Number.isFinite(r.ratio));
  const judge = (rows, limit, strict = false) => ({
    limit,
    strict,
    rows: rows.map((r) => ({ ...r, met: strict ? r.ratio < limit : r.ratio <= limit })),
    met: rows.length > 0 && rows.every((r) => (strict ? r.ratio < limit : r.ratio <= limit)),
    worst: rows.length ? Math.max(...rows.map((r) => r.ratio)) : undefined,
  });
  // What the floor itself reaches on the same comparison: where it is beyond the limit too, no
  // module of this design (one wrapped instance per entry) can be within it.
  const with_floor = (rows, floor_rows) =>
    rows.map((r) => ({ ...r, floor_ratio: floor_rows.find((f) => f.input === r.input)?.ratio }));
  const comparisons = [];
  comparisons.push({ what: 'parseJson vs the Node-API floor', ...judge(ratio_of('parse', 'parseJson', 'floor'), 1.15) });
  comparisons.push({
    what: 'parseJson vs jsonc-parser',
    ...judge(with_floor(ratio_of('parse', 'parseJson', 'jsonc-parser'), ratio_of('parse', 'floor', 'jsonc-parser')), 0.8),
  });
  comparisons.push({
    what: 'parseJson vs momoa',
    ...judge(with_floor(ratio_of('parse', 'parseJson', 'momoa'), ratio_of('parse', 'floor', 'momoa')), 0.2),
  });
  comparisons.push({
    what: 'parse and read four fields: parseJson vs jsonc-parser',
    ...judge(with_floor(ratio_of('read', 'parseJson', 'jsonc-parser'), ratio_of('read', 'floor', 'jsonc-parser')), 1.0),
  });
  comparisons.push({
    what: 'parseJsonFile vs readFileSync + JSON.parse + entries (real catalogues)',
    ...judge(ratio_of('file', 'parseJsonFile', 'readFile+JSON.parse').filter((r) => r.group === 'corpus'), 1.0, true),
  });
  const memory_ratio = (id) =>
    (results.memory ?? [])
      .map((run) => {
        const ours = run.memory.find((m) => m.contender === id);
        const base = run.memory.find((m) => m.contender === 'JSON.parse');
        return { input: run.input, group: run.group, ratio: ours && base ? ours.rss_bytes_per_entry / base.rss_bytes_per_entry : NaN };
      })
      .filter((r) => Number.isFinite(r.ratio));
  comparisons.push({
    what: 'retained memory (RSS) per entry: parseJson vs JSON.parse + entries',
    ...judge(with_floor(memory_ratio('parseJson'), memory_ratio('floor')), 2.0),
  });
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
    lines.push(
      `${g.what}: ratio ${g.strict ? '<' : '≤'} ${g.limit}: worst ${g.worst.toFixed(2)}: ${g.met ? 'within on every input' : 'BEYOND on ' + missed.join(', ')}`,
    );
    if (g.rows.some((r) => r.paired_pass)) {
      lines.push(`        from the paired pass (these two contenders alone, ${g.rows.filter((r) => r.paired_pass).length} of ${g.rows.length} inputs)`);
    }
    const floor = g.rows.map((r) => r.floor_ratio).filter((r) => r !== undefined);
    if (floor.length) {
      const floor_missed = g.rows.filter((r) => r.floor_ratio !== undefined && r.floor_ratio > g.limit).length;
      lines.push(
        `        the Node-API floor on the same comparison: ${Math.min(...floor).toFixed(2)} to ${Math.max(...floor).toFixed(2)}, beyond the limit on ${floor_missed} of ${floor.length} inputs`,
      );
    }
  }
  return lines.join('\n');
}

module.exports = { timing_table, pair_table, memory_table, native_table, evaluate_comparisons, native_comparison, comparisons_text, BASELINES };
