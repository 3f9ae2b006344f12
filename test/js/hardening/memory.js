// Run by hardening.test.js as `node --expose-gc memory.js <phase>`; prints one JSON line.
//   drop: makes a few hundred thousand instances at once, drops them and collects, a few
//         times over; reports resident memory before, at each peak and after each
//         collection, with how many sampled instances the collector reported finalised.
//   loop: parses the same catalogue round after round, dropping each result, and samples
//         resident memory outside the JS heap after a collection every so often.
//   no-yield: parses a large catalogue round after round, dropping each result and collecting,
//         without ever yielding to the event loop; reports resident memory at the start and
//         after each round.
'use strict';
const path = require('node:path');
const { make_catalogue } = require('./catalogue');

const root = path.resolve(__dirname, '..', '..', '..');
const { parseJson } = require(root);
const mib = (bytes) => Math.round(bytes / 1048576);

async function settle() {
  // Native finalisers may run after the collection that found the instance dead, so a few
  // rounds of collection and turns of the event loop are needed before memory is measured.
  for (let i = 0; i < 6; i += 1) {
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

async function drop() {
  const entries = 1000;
  const rounds = 300;  // 300 000 instances alive at each peak
  const cycles = 6;
  const text = make_catalogue(entries);
  let finalised = 0;
  const registry = new FinalizationRegistry(() => { finalised += 1; });

  for (let i = 0; i < 10; i += 1) parseJson(text);  // warm the code and the heaps
  await settle();
  const before = mib(process.memoryUsage().rss);

  const peaks = [];
  const afters = [];
  let sampled = 0;
  for (let cycle = 0; cycle < cycles; cycle += 1) {
    let held = [];
    for (let i = 0; i < rounds; i += 1) {
      const messages = parseJson(text);
      if (messages.length !== entries) throw new Error(`round ${i}: ${messages.length} entries`);
      registry.register(messages[i % entries], i);
      sampled += 1;
      held.push(messages);
    }
    peaks.push(mib(process.memoryUsage().rss));
    held = null;
    await settle();
    // What lies outside the JavaScript heap: records live there, and the engine's own heap,
    // which newer engines keep larger over the first cycles, does not blur them.
    const { rss, heapTotal } = process.memoryUsage();
    afters.push(mib(rss - heapTotal));
  }
  console.log(JSON.stringify({ before, peaks, afters, sampled, finalised }));
}

async function loop() {
  const text = make_catalogue(2000);
  const samples = [];
  for (let round = 1; round <= 1000; round += 1) {
    if (parseJson(text).length !== 2000) throw new Error(`round ${round}: wrong entry count`);
    if (round % 100 === 0) {
      await settle();
      // V8 grows its own heap in steps as it tunes itself; what native memory the parses keep
      // shows in the rest of the resident set.
      const { rss, heapTotal } = process.memoryUsage();
      samples.push(mib(rss - heapTotal));
    }
  }
  console.log(JSON.stringify({ samples }));
}

async function no_yield() {
  const entries = 200_000;
  const text = make_catalogue(entries);
  const rss = [mib(process.memoryUsage().rss)];
  for (let round = 1; round <= 8; round += 1) {
    let messages = parseJson(text);
    if (messages.length !== entries) throw new Error(`round ${round}: ${messages.length} entries`);
    messages = null;
    global.gc();
    rss.push(mib(process.memoryUsage().rss));
  }
  console.log(JSON.stringify({ rss }));
}

({ drop, loop, 'no-yield': no_yield })[process.argv[2]]().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
