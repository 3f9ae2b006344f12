// Run by hardening.test.js in a process of its own. Worker threads enter the module at the
// same moment (a barrier releases them together, with the main thread), then each parses and
// keeps its instances; some are terminated in the middle of their parse loop while the main
// thread goes on parsing; a late worker loads the module after the terminations. Prints one
// JSON summary line; a crash shows as a signal in the parent.
'use strict';
const path = require('node:path');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const { make_catalogue, expected_rows, rows_of } = require('./catalogue');

const root = path.resolve(__dirname, '..', '..', '..');
const entries = 5000;

function same_rows(a, b) {
  return a.length === b.length && a.every((row, i) => row.every((field, k) => field === b[i][k]));
}

function wait_for_everyone(barrier, count) {
  Atomics.add(barrier, 0, 1);
  Atomics.notify(barrier, 0);
  for (let seen; (seen = Atomics.load(barrier, 0)) < count;) Atomics.wait(barrier, 0, seen);
}

function worker_main() {
  const { barrier, count, mode } = workerData;
  if (barrier) wait_for_everyone(barrier, count);
  const { parseJson, Message } = require(root);
  const text = make_catalogue(entries);
  const expected = expected_rows(entries);
  if (mode === 'doomed') {
    // Parse until terminated; the parent ends this thread while a parse is running.
    parentPort.postMessage({ kind: 'parsing' });
    for (let kept = []; ; kept = parseJson(text)) if (kept.length > entries) throw new Error('too many entries');
  }
  // Keep every round's instances and read them all only at the end, after other threads have
  // been loading, parsing and dying next to them.
  const rounds = [];
  for (let round = 0; round < 8; round += 1) rounds.push(parseJson(text));
  const right = rounds.every((messages) => same_rows(rows_of(messages), expected));
  const own_class = rounds.every((messages) => messages.every((m) => m instanceof Message));
  parentPort.postMessage({ kind: 'done', right, own_class, sample: rounds[0][0] });
}

function start(data) {
  const worker = new Worker(__filename, { workerData: data });
  const outcome = new Promise((resolve) => {
    const seen = { messages: [], error: null, code: null };
    worker.on('message', (message) => seen.messages.push(message));
    worker.on('error', (error) => { seen.error = String(error); });
    worker.on('exit', (code) => { seen.code = code; resolve(seen); });
  });
  return { worker, outcome };
}

function first_message(worker) {
  return new Promise((resolve) => worker.once('message', resolve));
}

async function main() {
  const steady_count = 4;
  const doomed_count = 3;
  const count = steady_count + doomed_count + 1;  // the main thread waits at the barrier too
  const barrier = new Int32Array(new SharedArrayBuffer(4));
  const steady = Array.from({ length: steady_count }, () => start({ barrier, count, mode: 'steady' }));
  const doomed = Array.from({ length: doomed_count }, () => start({ barrier, count, mode: 'doomed' }));

  // The main thread must keep its event loop, so it waits without blocking.
  Atomics.add(barrier, 0, 1);
  Atomics.notify(barrier, 0);
  for (let seen; (seen = Atomics.load(barrier, 0)) < count;) await Atomics.waitAsync(barrier, 0, seen).value;
  const { parseJson, Message } = require(root);
  const text = make_catalogue(entries);
  const expected = expected_rows(entries);

  const terminations = doomed.map(async ({ worker }, i) => {
    await first_message(worker);
    await new Promise((resolve) => setTimeout(resolve, 5 + 15 * i));
    await worker.terminate();
  });

  let main_rounds = 0;
  let main_right = true;
  const kept = [];
  let finished = false;
  const all_done = Promise.all([...steady.map((s) => s.outcome), ...terminations]).then(() => { finished = true; });
  while (!finished || main_rounds < 10) {
    const messages = parseJson(text);
    main_right &&= messages.every((m) => m instanceof Message) && same_rows(rows_of(messages), expected);
    if (main_rounds % 4 === 0) kept.push(messages);
    main_rounds += 1;
    await new Promise((resolve) => setImmediate(resolve));
  }
  await all_done;
  main_right &&= kept.every((messages) => same_rows(rows_of(messages), expected));

  const late = start({ mode: 'steady' });
  const late_outcome = await late.outcome;
  const steady_outcomes = await Promise.all(steady.map((s) => s.outcome));
  const doomed_outcomes = await Promise.all(doomed.map((d) => d.outcome));
  const report = (o) => {
    const done = o.messages.find((m) => m.kind === 'done');
    return {
      code: o.code,
      error: o.error,
      right: done?.right ?? null,
      own_class: done?.own_class ?? null,
      // A Message that crossed threads arrives as a plain clone: no class, no fields.
      clone_is_plain: done ? !(done.sample instanceof Message) && Object.keys(done.sample).length === 0 : null,
    };
  };
  console.log(JSON.stringify({
    main_rounds,
    main_right,
    steady: steady_outcomes.map(report),
    late: report(late_outcome),
    doomed: doomed_outcomes.map((o) => ({ code: o.code, error: o.error, parsing: o.messages.length > 0 })),
  }));
}

if (isMainThread) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else {
  worker_main();
}
