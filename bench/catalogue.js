#!/usr/bin/env node
// The nested reader's figures, each a ratio against a peer timed in the same rounds, with and
// without collection counted (the steady loop pays a full collection inside every sample):
//
// 1. readCatalogue on a flat catalogue against parseJson on the same text;
// 2. readCatalogue on nested catalogues against jsonc-parser's visit giving every string leaf
//    with its path, line and byte column, counted the way the flat benchmark counts them;
// 3. the all-fields form (plain: true, every field read) against JSON.parse plus a walk that
//    gives the same key/value pairs without positions;
// 4. retained memory per entry of the reader's results held, against parseJson's.
//
// Part of `npm run bench` (bench/extensions/reader.js hands it to bench/run.js, which times the
// flat figures itself); alone, every figure: node --expose-gc bench/catalogue.js
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { visit: jsonc_visit } = require('jsonc-parser');

const { time_interleaved, paired_ratio, settle } = require('./lib/timing');
const { DEFAULT_CORPUS, corpus_inputs } = require('./lib/inputs');
const { utf8_length } = require('./lib/positions');

const root = path.resolve(__dirname, '..');
const korvath = require(root);
const { fetch_catalogues } = require(path.join(root, 'scripts', 'fetch-catalogues.js'));

// --- The peers.

// jsonc-parser's visitor with positions as the reader gives them: the path of each string leaf,
// and the byte column from the UTF-8 length of the line before the value (the column itself in
// ASCII text).
function jsonc_leaves(text) {
  const out = [];
  const ascii = Buffer.byteLength(text) === text.length;
  jsonc_visit(text, {
    onLiteralValue(value, offset, _length, start_line, start_character, path_of) {
      if (typeof value !== 'string') return;
      const col = ascii ? start_character + 1 : utf8_length(text, offset - start_character, offset) + 1;
      out.push({ path: path_of(), value, line: start_line + 1, col });
    },
  });
  return out;
}

// JSON.parse and a walk that gives every string leaf's joined key and value.
function json_parse_pairs(text) {
  const out = [];
  const walk = (node, prefix) => {
    if (typeof node === 'string') {
      out.push({ key: prefix, value: node });
    } else if (Array.isArray(node)) {
      for (let i = 0; i < node.length; i++) walk(node[i], prefix === '' ? String(i) : `${prefix}.${i}`);
    } else if (node !== null && typeof node === 'object') {
      for (const key in node) walk(node[key], prefix === '' ? key : `${prefix}.${key}`);
    }
  };
  walk(JSON.parse(text), '');
  return out;
}

let sink = 0;
function read_every_field(entries) {
  for (const e of entries) {
    sink ^= e.path.length + e.key.length + e.value.length + e.line + e.col + e.endLine + e.endCol;
    sink ^= e.keyLine + e.keyCol + e.keyEndLine + e.keyEndCol;
  }
  return entries.length;
}

// --- The inputs: flat real catalogues, and nested ones (the fetched sets read file by file,
// and the largest flat catalogue nested at its dots, as i18next keeps such keys).

function nest_at_dots(flat) {
  const nested = {};
  for (const [key, value] of Object.entries(flat)) {
    const parts = key.split('.');
    let node = nested;
    for (const part of parts.slice(0, -1)) {
      if (typeof node[part] !== 'object') node[part] = {};
      node = node[part];
    }
    if (typeof node[parts[parts.length - 1]] !== 'object') node[parts[parts.length - 1]] = value;
  }
  return JSON.stringify(nested, null, 2);
}

function catalogue_inputs(corpus_dir, log) {
  const flat = corpus_inputs(corpus_dir).map((input) => ({ name: input.name, texts: [input.text] }));
  const nested = [];
  const largest = corpus_inputs(corpus_dir).sort((a, b) => b.entry_count - a.entry_count)[0];
  if (largest) nested.push({ name: `${largest.name} nested at its dots`, texts: [nest_at_dots(JSON.parse(largest.text))] });
  const { sets, unreachable } = fetch_catalogues();
  if (unreachable) log(`note: the real nested catalogues are not available (${unreachable})`);
  for (const set of sets ?? []) nested.push({ name: `${set.name} (${set.files.length} files)`, texts: set.files.map((f) => fs.readFileSync(f, 'utf8')) });
  for (const input of [...flat, ...nested]) input.entries = input.texts.reduce((n, t) => n + json_parse_pairs(t).length, 0);
  return { flat, nested };
}

// Every contender's work over all texts of an input, checked to give every entry once before it
// is timed, so that a fast wrong change cannot look like a win.
function over_texts(input, parse, count = (result) => result.length) {
  return () => {
    let entries = 0;
    for (const text of input.texts) entries += count(parse(text));
    return entries;
  };
}

function checked(input, contenders) {
  for (const contender of contenders) {
    const got = contender.work();
    if (got !== input.entries) throw new Error(`${input.name}: ${contender.id} gave ${got} entries, not ${input.entries}`);
  }
  return contenders;
}

const reader = (text) => korvath.readCatalogue(text).entries;
const plain_read = (text) => read_every_field(korvath.readCatalogue(text, { plain: true }).entries);
const class_read = (text) => read_every_field(korvath.readCatalogue(text).entries);
const as_count = (n) => n;

async function both_ratios(input, contenders, pairs, rounds) {
  const figures = [];
  for (const steady of [false, true]) {
    const timed = await time_interleaved(contenders, { entries: input.entries, rounds, warmup_rounds: 1, min_sample_ms: 20, steady });
    const by_id = Object.fromEntries(timed.map((t) => [t.id, t]));
    for (const [a, b] of pairs) {
      figures.push({ input: input.name, collection: steady, a, b, ratio: paired_ratio(by_id[a], by_id[b]), a_ns: by_id[a].ns_per_entry, b_ns: by_id[b].ns_per_entry });
    }
  }
  return figures;
}

// --- Retained memory: a fresh process keeps about `target` entries' results alive.

function measure_retained(kind, text_file, target) {
  const child = spawnSync(process.execPath, ['--expose-gc', __filename, '--retained', kind, text_file, String(target)], { encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`memory measurement of ${kind} failed: ${child.stderr}`);
  return JSON.parse(child.stdout.trim().split('\n').pop());
}

async function retained_in_this_process(kind, text_file, target) {
  const text = fs.readFileSync(text_file, 'utf8');
  const parse = { parseJson: korvath.parseJson, readCatalogue: reader, 'readCatalogue plain': (t) => korvath.readCatalogue(t, { plain: true }).entries }[kind];
  const per_copy = parse(text).length;
  const copies = Math.max(1, Math.ceil(target / per_copy));
  await settle();
  await settle();
  const before = process.memoryUsage();
  const kept = new Array(copies);
  for (let i = 0; i < copies; i++) kept[i] = parse(text);
  await settle();
  await settle();
  const after = process.memoryUsage();
  const entries = copies * per_copy;
  process.stdout.write(JSON.stringify({ kind, entries, rss_bytes_per_entry: (after.rss - before.rss) / entries, heap_bytes_per_entry: (after.heapUsed - before.heapUsed) / entries, held: kept.length }) + '\n');
}

// `flat: false` leaves out the flat catalogues, which bench/run.js times itself (through
// bench/extensions/reader.js).
async function catalogue_comparisons({ corpus_dir = DEFAULT_CORPUS, rounds = 5, memory_entries = 200000, flat: with_flat = true, log = (m) => process.stderr.write(m + '\n') } = {}) {
  const inputs = catalogue_inputs(corpus_dir, log);
  const flat = with_flat ? inputs.flat : [];
  const nested = inputs.nested;
  const figures = [];
  for (const input of flat) {
    log(`catalogue: ${input.name}: ${input.entries} entries, flat`);
    const contenders = checked(input, [
      { id: 'readCatalogue', work: over_texts(input, reader) },
      { id: 'parseJson', work: over_texts(input, korvath.parseJson) },
      { id: 'readCatalogue plain + every field', work: over_texts(input, plain_read, as_count) },
      { id: 'readCatalogue + every field', work: over_texts(input, class_read, as_count) },
      { id: 'JSON.parse + walk', work: over_texts(input, json_parse_pairs) },
    ]);
    figures.push(...(await both_ratios(input, contenders, [
      ['readCatalogue', 'parseJson'],
      ['readCatalogue plain + every field', 'JSON.parse + walk'],
      ['readCatalogue + every field', 'JSON.parse + walk'],
    ], rounds)));
  }
  for (const input of nested) {
    log(`catalogue: ${input.name}: ${input.entries} entries, nested`);
    const contenders = checked(input, [
      { id: 'readCatalogue', work: over_texts(input, reader) },
      { id: 'jsonc-parser visit', work: over_texts(input, jsonc_leaves) },
      { id: 'readCatalogue plain + every field', work: over_texts(input, plain_read, as_count) },
      { id: 'readCatalogue + every field', work: over_texts(input, class_read, as_count) },
      { id: 'JSON.parse + walk', work: over_texts(input, json_parse_pairs) },
    ]);
    figures.push(...(await both_ratios(input, contenders, [
      ['readCatalogue', 'jsonc-parser visit'],
      ['readCatalogue plain + every field', 'JSON.parse + walk'],
      ['readCatalogue + every field', 'JSON.parse + walk'],
    ], rounds)));
  }
  const memory = [];
  for (const input of corpus_inputs(corpus_dir)) {
    const row = { input: input.name };
    for (const kind of ['parseJson', 'readCatalogue', 'readCatalogue plain']) row[kind] = measure_retained(kind, input.path, memory_entries).rss_bytes_per_entry;
    memory.push(row);
  }
  return { figures, memory, markdown: markdown(figures, memory) };
}

function markdown(figures, memory) {
  const out = ['## the nested reader: ratios in one run (ns per entry, median of the rounds)', ''];
  out.push('| input | comparison | ratio | ratio, collection counted |', '|---|---|---|---|');
  const key = (f) => `${f.input}\u0000${f.a}\u0000${f.b}`;
  const rows = new Map();
  for (const f of figures) {
    const row = rows.get(key(f)) ?? { input: f.input, a: f.a, b: f.b };
    row[f.collection ? 'steady' : 'parse'] = f;
    rows.set(key(f), row);
  }
  const cell = (f) => (f ? `${f.ratio.toFixed(2)} (${f.a_ns.toFixed(0)} / ${f.b_ns.toFixed(0)})` : '');
  for (const row of rows.values()) out.push(`| ${row.input} | ${row.a} / ${row.b} | ${cell(row.parse)} | ${cell(row.steady)} |`);
  out.push('', '## the nested reader: retained RSS per entry, results held (bytes)', '', '| input | parseJson | readCatalogue | readCatalogue plain | reader / parseJson |', '|---|---|---|---|---|');
  for (const m of memory) out.push(`| ${m.input} | ${m.parseJson.toFixed(0)} | ${m.readCatalogue.toFixed(0)} | ${m['readCatalogue plain'].toFixed(0)} | ${(m.readCatalogue / m.parseJson).toFixed(2)} |`);
  return out.join('\n') + '\n';
}

module.exports = { catalogue_comparisons, jsonc_leaves, json_parse_pairs };

if (require.main === module) {
  const args = process.argv.slice(2);
  if (args[0] === '--retained') {
    retained_in_this_process(args[1], args[2], Number(args[3])).catch((error) => {
      console.error(error);
      process.exit(1);
    });
  } else {
    catalogue_comparisons().then(({ markdown: text }) => process.stdout.write(text), (error) => {
      console.error(error);
      process.exit(1);
    });
  }
}
