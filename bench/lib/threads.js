'use strict';
// Throughput on worker threads: each contender parses the same catalogue in a loop for a fixed
// time on one worker, then on `workers` workers at once; the speed-up is the calls of all of
// them over the one's. The loops run long enough (a second or more) for the collector's share,
// finalisers included, to be inside the figure.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER_SOURCE = `
const { parentPort, workerData } = require('node:worker_threads');
const { make_contenders } = require(${JSON.stringify(path.join(__dirname, 'contenders.js'))});
const contender = make_contenders().list.find((c) => c.id === workerData.id);
const input = workerData.input;
let sink = 0;
for (let i = 0; i < 20; i++) sink += contender.parse(input).length;  // warm up
parentPort.postMessage('ready');
parentPort.once('message', () => {
  const end = Date.now() + workerData.ms;
  let calls = 0;
  while (Date.now() < end) {
    sink += contender.parse(input).length;
    calls++;
  }
  parentPort.postMessage({ calls, sink });
});
`;

// Runs `count` workers of contender `id` on `input` for `ms` milliseconds; answers their calls.
async function run_workers(id, input, count, ms) {
  const workers = Array.from({ length: count }, () =>
    new Worker(WORKER_SOURCE, { eval: true, workerData: { id, input: { text: input.text, path: input.path, entry_count: input.entry_count }, ms } }));
  const ready = workers.map((w) => new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); }));
  await Promise.all(ready);
  const done = workers.map((w) => new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); }));
  for (const w of workers) w.postMessage('go');
  const results = await Promise.all(done);
  await Promise.all(workers.map((w) => w.terminate()));
  return results.reduce((sum, r) => sum + r.calls, 0);
}

async function measure_threads(ids, input, { workers = 8, ms = 1500 } = {}) {
  const out = [];
  for (const id of ids) {
    const one = await run_workers(id, input, 1, ms);
    const many = await run_workers(id, input, workers, ms);
    out.push({ contender: id, workers, one_calls: one, many_calls: many, speedup: many / one });
  }
  return out;
}

function threads_table(results, contender_names, markdown_table) {
  const rows = [];
  for (const run of results) {
    for (const t of run.threads) rows.push([run.input, run.entries, contender_names[t.contender], t.one_calls, t.many_calls, t.speedup.toFixed(2)]);
  }
  return markdown_table(['input', 'entries', 'contender', 'calls on 1 worker', `calls on ${results[0]?.threads[0]?.workers} workers`, 'speed-up'], rows);
}

module.exports = { measure_threads, threads_table };
