// Run by out_of_memory.test.js under an address-space limit, as
// `node --expose-gc out-of-memory-records.js`: keeps the results of a catalogue with large
// values until the records of one cannot be allocated, then drops them and parses again;
// prints one JSON line.
'use strict';
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..', '..');
const { parseJson } = require(root);

// 64 entries of 1 MiB each: the text's block is freed after each call, the records stay with
// the kept results, so a call's records are what the limit runs out on first.
const value = 'v'.repeat(1 << 20);
const entries = Array.from({ length: 64 }, (_, i) => `"k${i}": "${value}"`);
const text = `{${entries.join(',')}}`;

let held = [];
let failure = null;
while (failure === null && held.length < 1000) {
  try {
    held.push(parseJson(text));
  } catch (error) {
    failure = { code: error.code, message: error.message };
  }
}
const kept_intact = held.every((messages) => messages.length === 64 && messages[63].key === 'k63');
const kept = held.length;
held = null;
global.gc();
const again = parseJson(text).length;
const small = parseJson('{"a": "b"}').map((m) => [m.key, m.value, m.line, m.col]);
console.log(JSON.stringify({ failure, kept: kept > 0, kept_intact, again, small }));
