#!/usr/bin/env node
// npm run bench:server: the server on a generated project of 50 locales x 20,000 keys in two
// namespaces (one nested, one flat: 2,000,000 entries in 100 catalogues) and 5,000 sources,
// pinned to two cores with taskset. It prints four figures:
//   - initialize to the first diagnostics of an open source file;
//   - definition and hover, p50 and p95, during the background index and after it;
//   - a change to a 20,000-key catalogue to its updated diagnostics (the 25 ms settle included);
//   - resident memory after the index, per entry; and, in this process, what the reader's native
//     entries and its plain objects (`plain: true`) retain per entry, with the key map the server keeps.
// Not a test: nothing here passes or fails.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { spawnSync } = require('node:child_process');

const { Session, uri } = require('../test/client.js');

const LOCALES = 50;
const KEYS = 20000;
const SOURCES = 5000;
const CALLS_PER_SOURCE = 12;

// Deterministic, so that every run reads the same project.
function* random_numbers(seed) {
  let state = seed >>> 0;
  for (;;) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    yield state / 2 ** 32;
  }
}

const locale_names = () => {
  const names = ['en', 'de', 'fr', 'es', 'it', 'pt', 'nl', 'sv', 'da', 'fi', 'pl', 'cs', 'sk', 'hu', 'ro', 'bg', 'el', 'tr', 'ru', 'uk',
    'ja', 'ko', 'zh', 'ar', 'he', 'hi', 'th', 'vi', 'id', 'ms', 'nb', 'et', 'lv', 'lt', 'sl', 'hr', 'sr', 'ca', 'eu', 'gl',
    'is', 'ga', 'cy', 'mt', 'sq', 'mk', 'bs', 'ka', 'hy', 'az'];
  return names.slice(0, LOCALES);
};

// nested key i: section<i/400>.group<i/20 % 20>.item<i % 20>; flat key i: "screen<i/100>.label<i % 100>".
const nested_key = (i) => [`section${Math.floor(i / 400)}`, `group${Math.floor(i / 20) % 20}`, `item${i % 20}`];
const flat_key = (i) => `screen${Math.floor(i / 100)}.label${i % 100}`;

function value_for(locale, i) {
  const words = { en: 'Value', de: 'Wert', fr: 'Valeur', ja: '値', ru: 'Значение', ar: 'قيمة' }[locale] ?? `Value-${locale}`;
  return `${words} ${i} {count}`;
}

function nested_catalogue(locale) {
  const root = {};
  for (let i = 0; i < KEYS; i += 1) {
    const [a, b, c] = nested_key(i);
    ((root[a] ??= {})[b] ??= {})[c] = value_for(locale, i);
  }
  return JSON.stringify(root, null, 2);
}

function flat_catalogue(locale) {
  const lines = [];
  for (let i = 0; i < KEYS; i += 1) lines.push(`  ${JSON.stringify(flat_key(i))}: ${JSON.stringify(value_for(locale, i))}`);
  return `{\n${lines.join(',\n')}\n}\n`;
}

function source_file(index, random) {
  const lines = [`import { useTranslation } from 'react-i18next';`, `export function View${index}() {`, `  const { t } = useTranslation();`];
  for (let call = 0; call < CALLS_PER_SOURCE; call += 1) {
    const i = Math.floor(random.next().value * KEYS);
    const key = random.next().value < 0.5 ? `nested:${nested_key(i).join('.')}` : `flat:${flat_key(i)}`;
    lines.push(`  const v${call} = t(${JSON.stringify(call === 0 && index % 50 === 0 ? `flat:missing${index}` : key)}, { count: ${call} });`);
  }
  lines.push('  return null;', '}', '');
  return lines.join('\n');
}

function generate(root) {
  const marker = path.join(root, '.complete');
  if (fs.existsSync(marker)) return;
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(root, { recursive: true });
  fs.writeFileSync(path.join(root, 'package.json'), '{ "name": "bench-app", "private": true }\n');
  for (const locale of locale_names()) {
    const folder = path.join(root, 'locales', locale);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'nested.json'), nested_catalogue(locale));
    fs.writeFileSync(path.join(folder, 'flat.json'), flat_catalogue(locale));
  }
  const random = random_numbers(24);
  for (let index = 0; index < SOURCES; index += 1) {
    const folder = path.join(root, 'src', `area${Math.floor(index / 100)}`);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, `View${index}.tsx`), source_file(index, random));
  }
  fs.writeFileSync(marker, '');
}

function percentile(values, fraction) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

const ms = (value) => `${value.toFixed(1)} ms`;

function resident_bytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

// Positions of the key literals of the open source, for definition and hover.
function call_positions(text) {
  const positions = [];
  text.split('\n').forEach((line, number) => {
    const at = line.indexOf('t("');
    if (at !== -1 && !line.includes('missing')) positions.push({ line: number, character: at + 5 });
  });
  return positions;
}

async function timed_requests(client, target, positions, until) {
  const times = [];
  let round = 0;
  while (!until() || round < 40) {
    const position = positions[round % positions.length];
    const method = round % 2 === 0 ? 'textDocument/definition' : 'textDocument/hover';
    const start = performance.now();
    const result = await client.request(method, { textDocument: { uri: target }, position });
    times.push(performance.now() - start);
    if (!result) throw new Error(`${method} found nothing at ${JSON.stringify(position)}`);
    round += 1;
    if (until() && round >= 40) break;
  }
  return times;
}

// What the reader's entries retain per entry, native records against plain objects, with the
// server's key map on top (measured here, not in the server, with collection forced).
function retained_per_entry(root) {
  const korvath = require('korvath');
  const files = locale_names().slice(0, 10).flatMap((locale) => ['nested.json', 'flat.json'].map((name) => path.join(root, 'locales', locale, name)));
  const measure = (plain) => {
    global.gc();
    const before = process.memoryUsage();
    const held = files.map((file) => {
      const { entries } = korvath.readCatalogue(fs.readFileSync(file), { plain });
      const keys = new Map();
      for (let i = 0; i < entries.length; i += 1) if (!keys.has(entries[i].key)) keys.set(entries[i].key, i);
      return { entries, keys };
    });
    global.gc();
    const after = process.memoryUsage();
    const count = held.reduce((sum, { entries }) => sum + entries.length, 0);
    const used = after.heapUsed + after.external + after.arrayBuffers - (before.heapUsed + before.external + before.arrayBuffers);
    return { per_entry: used / count, count, held };
  };
  const native = measure(false);
  native.held = null;
  const plain = measure(true);
  plain.held = null;
  return { native: native.per_entry, plain: plain.per_entry, count: native.count };
}

async function main() {
  const root = path.join(os.tmpdir(), 'korvath-bench-server');
  const generate_start = performance.now();
  generate(root);
  console.log(`fixture: ${root}: ${LOCALES} locales x ${KEYS} keys in 2 namespaces (nested, flat), ${SOURCES} sources (${ms(performance.now() - generate_start)} to make or find)`);
  const pinned = spawnSync('taskset', ['--version']).status === 0 ? ['taskset', '-c', '0,1'] : [];
  if (pinned.length === 0) console.log('taskset is missing: the server runs unpinned');

  const client = new Session(root, { launch: pinned });
  // A source with an unknown key (flat:missing700), which the changes to en/flat.json add and take away.
  const source_name = path.join('src', 'area7', 'View700.tsx');
  const source = uri(path.join(root, source_name));
  const start = performance.now();
  let first_diagnostics = null;
  const catalogue_times = new Map();
  client.endpoint.on('textDocument/publishDiagnostics', (params) => {
    if (params.uri === source && first_diagnostics === null) first_diagnostics = performance.now() - start;
    catalogue_times.set(params.uri, { at: performance.now(), diagnostics: params.diagnostics });
  });
  await client.initialize({ window: { workDoneProgress: true }, general: { positionEncodings: ['utf-16'] } });
  const text = fs.readFileSync(path.join(root, source_name), 'utf8');
  client.open(source_name, text);
  await client.until(() => first_diagnostics !== null, 'the first diagnostics', 120000);
  const index_done = () => client.progress.some((item) => item.value && item.value.kind === 'end');
  const positions = call_positions(text);
  const during = await timed_requests(client, source, positions, index_done);
  await client.until(index_done, 'the end of the index', 600000);
  const index_time = performance.now() - start;
  const after = await timed_requests(client, source, positions, () => true);
  const rss = resident_bytes(client.process.pid);

  // A change to de/flat.json (20,000 keys), then to the source locale's en/flat.json, whose
  // dependents are the open source and the other locales.
  const change_times = {};
  for (const locale of ['de', 'en']) {
    const catalogue_file = path.join(root, 'locales', locale, 'flat.json');
    const catalogue = client.open(path.relative(root, catalogue_file));
    const watched = locale === 'en' ? source : catalogue;
    await client.until(() => catalogue_times.has(catalogue), `the diagnostics of ${locale}/flat.json`, 60000);
    const base = fs.readFileSync(catalogue_file, 'utf8');
    const times = [];
    for (let round = 0; round < 12; round += 1) {
      const extra = round % 2 === 0 ? `"bench.extra${round}": "x", "missing700": "y",` : `"bench.extra${round}": "x",`;
      const next = base.replace('{\n', `{\n  ${extra}\n`);
      const before = catalogue_times.get(watched) ? catalogue_times.get(watched).at : 0;
      const sent = performance.now();
      client.notify('textDocument/didChange', { textDocument: { uri: catalogue, version: round + 2 }, contentChanges: [{ text: next }] });
      await client.until(() => catalogue_times.get(watched) && catalogue_times.get(watched).at > before, 'updated diagnostics', 60000);
      times.push(catalogue_times.get(watched).at - sent);
      // The rest of the round (the catalogue's own diagnostics, the other open locale's) ends
      // before the next change: 300 ms without a message.
      await client.until(() => [...catalogue_times.values()].every(({ at }) => performance.now() - at > 300), 'a quiet server', 60000);
    }
    change_times[locale] = times;
  }
  await client.close();

  const entries = LOCALES * KEYS * 2;
  console.log('');
  console.log(`initialize to the first diagnostics of an open source: ${ms(first_diagnostics)} (target < 3 s); whole index: ${ms(index_time)}`);
  console.log(`definition and hover during the index (${during.length} requests): p50 ${ms(percentile(during, 0.5))}, p95 ${ms(percentile(during, 0.95))}`);
  console.log(`definition and hover after the index (${after.length} requests): p50 ${ms(percentile(after, 0.5))}, p95 ${ms(percentile(after, 0.95))} (targets p50 < 5 ms, p95 < 50 ms)`);
  console.log(`change to de/flat.json (20,000 keys) to its diagnostics: p50 ${ms(percentile(change_times.de, 0.5))}, p95 ${ms(percentile(change_times.de, 0.95))} (target < 100 ms)`);
  console.log(`change to en/flat.json (source locale) to the open source's diagnostics: p50 ${ms(percentile(change_times.en, 0.5))}, p95 ${ms(percentile(change_times.en, 0.95))}`);
  console.log(`resident memory after the index: ${(rss / 2 ** 20).toFixed(0)} MiB, ${(rss / entries).toFixed(0)} bytes per entry (${entries} entries)`);
  const retained = retained_per_entry(root);
  console.log(`retained per entry, entries and the key map held (${retained.count} entries): native records ${retained.native.toFixed(0)} bytes, plain objects ${retained.plain.toFixed(0)} bytes`);
}

main().catch((error) => {
  console.error(`bench:server: ${error.stack ?? error}`);
  process.exit(1);
});
