'use strict';
// Retained memory per entry: a fresh process per contender and input keeps enough results
// alive to hold about `target_entries` entries, collects, and reports what grew; then drops
// them, collects again, and reports what stays resident. The module's
// records live outside the JS heap, so the resident set size is the figure that counts all of
// it; heap and external are shown beside it.
//
// As a script: node --expose-gc memory.js CONTENDER_ID FILE ENTRY_COUNT TARGET_ENTRIES

const { spawnSync } = require('node:child_process');

async function measure_in_this_process(contender_id, file, entry_count, target_entries) {
  const fs = require('node:fs');
  const { settle } = require('./timing');
  const { make_contenders } = require('./contenders');
  const contender = make_contenders().list.find((c) => c.id === contender_id);
  const input = { path: file, text: fs.readFileSync(file, 'utf8'), entry_count };
  const copies = Math.max(1, Math.ceil(target_entries / entry_count));
  // Once before the baseline, so that code, caches and the module's allocator are warm.
  let warm = contender.parse(input);
  warm = null;
  await settle();
  await settle();
  const before = process.memoryUsage();
  const kept = new Array(copies);
  for (let i = 0; i < copies; i++) kept[i] = contender.parse(input);
  await settle();
  await settle();
  const after = process.memoryUsage();
  const entries = copies * entry_count;
  const per_entry = (field) => (after[field] - before[field]) / entries;
  if (kept.length !== copies || warm !== null) throw new Error('unreachable');
  // Dropped and collected: what stays resident is what the allocators keep of it.
  kept.fill(null);
  await settle();
  await settle();
  const dropped = process.memoryUsage();
  const report = {
    contender: contender_id,
    copies,
    entries,
    heap_bytes_per_entry: per_entry('heapUsed'),
    external_bytes_per_entry: per_entry('external'),
    rss_bytes_per_entry: per_entry('rss'),
    rss_after_drop_bytes_per_entry: (dropped.rss - before.rss) / entries,
  };
  process.stdout.write(JSON.stringify(report) + '\n');
}

function measure_retained(contender_id, file, entry_count, target_entries) {
  const child = spawnSync(
    process.execPath,
    ['--expose-gc', __filename, contender_id, file, String(entry_count), String(target_entries)],
    { encoding: 'utf8', maxBuffer: 1 << 20 },
  );
  if (child.status !== 0) {
    throw new Error(`memory measurement of ${contender_id} on ${file} failed: ${child.stderr || child.error}`);
  }
  return JSON.parse(child.stdout.trim().split('\n').pop());
}

if (require.main === module) {
  const [contender_id, file, entry_count, target_entries] = process.argv.slice(2);
  measure_in_this_process(contender_id, file, Number(entry_count), Number(target_entries)).catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { measure_retained };
