'use strict';
// Interleaved timing: every round runs each contender once, in an order that rotates from
// round to round, with a full collection (and its finalisers) before each; the figure kept is
// the median over rounds of the mean time per entry within one sample. Each sample is timed
// twice over: the calls alone, and the calls plus the forced full collection that follows
// them, less what a collection of an already clean heap costs (the collector's fixed price),
// so that what a result leaves for the collector (objects, weak handles, finalisers) is paid
// by whoever made it.

const { setImmediate: next_turn } = require('node:timers/promises');

// Collect everything, then let the event loop turn so that native finalisers, which Node runs
// from a later turn, have run before the next measurement starts.
async function settle() {
  if (typeof global.gc !== 'function') throw new Error('run with node --expose-gc (npm run bench does)');
  global.gc();
  await next_turn();
  await next_turn();
  global.gc();
  await next_turn();
}

function now_ns() {
  return Number(process.hrtime.bigint());
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

let sink = 0;
function consume(value) {
  // Keeps a result observable without holding it past the next call.
  sink = (sink + (typeof value === 'number' ? value : value === undefined ? 0 : 1)) | 0;
}

// What one full collection costs with nothing to collect: the least of a few, since the
// machine is shared and only a slow outlier can come from elsewhere.
function empty_collection_ns() {
  let least = Infinity;
  for (let i = 0; i < 3; i++) {
    const start = now_ns();
    global.gc();
    least = Math.min(least, now_ns() - start);
  }
  return least;
}

// One sample of `work`: the time inside `iterations` calls, with an untimed event-loop turn
// after each, and the collection of what they left. Node runs native finalisers only from a
// later turn where it cannot run them during the collection, so back-to-back calls would pile
// up every earlier result's native memory and each call would fault in fresh pages: a cost of
// the benchmark loop, not of a call in a running program. The sample answers
// { inside, collection }: the calls' own time, and the forced full collection after the last
// one less an empty one's cost. Hosts that run the module's finalisers during the collection
// (Node 18.19, 20.10 and later) count them in it.
async function sample_calls(work, iterations) {
  let inside = 0;
  for (let i = 0; i < iterations; i++) {
    const start = now_ns();
    consume(work());
    inside += now_ns() - start;
    await next_turn();
  }
  const start = now_ns();
  global.gc();
  const full = now_ns() - start;
  return { inside, collection: Math.max(0, full - empty_collection_ns()) };
}

// One sample of the steady loop: each call is followed by one event-loop turn, and the sample
// ends only after a full collection whose finalisers have run, so what a call leaves behind
// is paid inside the sample.
async function sample_steady(work, iterations) {
  const start = now_ns();
  for (let i = 0; i < iterations; i++) {
    consume(work());
    await next_turn();
  }
  await settle();
  const elapsed = now_ns() - start;
  return { inside: elapsed, collection: 0 };
}

// Times `contenders` (each {id, work}) over `rounds`; `entries` converts to ns per entry.
// Each contender's sample holds enough calls to last `min_sample_ms`.
async function time_interleaved(contenders, { entries, rounds, warmup_rounds, min_sample_ms, steady, steady_min_sample_ms = 250 }) {
  const sampler = steady ? sample_steady : sample_calls;
  // A steady sample ends with a forced collection; a long window keeps its fixed cost small.
  if (steady) min_sample_ms = Math.max(min_sample_ms, steady_min_sample_ms);
  const plan = [];
  for (const contender of contenders) {
    await settle();
    // Calibrated on a warm call: the first ones compile and grow the heap.
    await sampler(contender.work, 2);
    const once = (await sampler(contender.work, 1)).inside;
    const iterations = Math.max(1, Math.ceil((min_sample_ms * 1e6) / Math.max(once, 1)));
    plan.push({ contender, iterations, samples: [], samples_gc: [] });
  }
  for (let round = 0; round < warmup_rounds + rounds; round++) {
    for (let k = 0; k < plan.length; k++) {
      const item = plan[(k + round) % plan.length];
      await settle();
      // A forced full collection leaves V8's young generation small, and a heap-hungry
      // contender then runs up to twice as slow until it has grown again: every sample starts
      // after as many untimed calls as it times, so each is measured in its own steady state.
      if (!steady) await sample_calls(item.contender.work, item.iterations);
      const { inside, collection } = await sampler(item.contender.work, item.iterations);
      if (round >= warmup_rounds) {
        item.samples.push(inside / item.iterations / entries);
        item.samples_gc.push((inside + collection) / item.iterations / entries);
      }
    }
  }
  await settle();
  return plan.map(({ contender, iterations, samples, samples_gc }) => ({
    id: contender.id,
    ns_per_entry: median(samples),
    min_ns_per_entry: Math.min(...samples),
    max_ns_per_entry: Math.max(...samples),
    // The same with the collection of each sample's garbage counted.
    gc_ns_per_entry: median(samples_gc),
    iterations,
    // One per measured round, in round order: sample r of every contender comes from round r.
    samples_ns_per_entry: samples,
    samples_gc_ns_per_entry: samples_gc,
  }));
}

// The ratio a / b taken round by round, then the median: both halves of each ratio were
// measured within one round, so a slow phase of the machine cancels out. `gc` takes the
// samples with collection counted.
function paired_ratio(a, b, { gc = false } = {}) {
  if (!a || !b) return undefined;
  const field = gc ? 'samples_gc_ns_per_entry' : 'samples_ns_per_entry';
  if (!a[field] || !b[field]) return undefined;
  const n = Math.min(a[field].length, b[field].length);
  const ratios = [];
  for (let r = 0; r < n; r++) ratios.push(a[field][r] / b[field][r]);
  return n ? median(ratios) : undefined;
}

module.exports = { settle, median, paired_ratio, time_interleaved, now_ns };
