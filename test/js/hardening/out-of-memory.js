// Run by out_of_memory.test.js under an address-space limit, as
// `node out-of-memory.js <string|bytes> <size>`: parses a text of `size` bytes whose block in
// the module cannot be had under the limit, then smaller texts; prints one JSON line.
'use strict';
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..', '..');
const { parseJson } = require(root);

const [kind, size] = [process.argv[2], Number(process.argv[3])];
// Flat from the start: the host flattening a string made by repeat() would need room of its
// own, which the limit leaves to the module.
let input = kind === 'string' ? Buffer.alloc(size, 'x').toString('latin1') : new Uint8Array(size);
let failure = null;
try {
  parseJson(input);
} catch (error) {
  failure = { code: error.code, message: error.message };
}
input = null;
const small = parseJson('{"a": "b", "c": "d"}').map((m) => [m.key, m.value, m.line, m.col]);
const text = `{"k": "${'y'.repeat(10_000_000)}"}`;
const large = (kind === 'string' ? parseJson(text) : parseJson(Buffer.from(text)))[0].value.length;
console.log(JSON.stringify({ failure, small, large }));
