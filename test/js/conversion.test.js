'use strict';
// Strings reach the module as UTF-16 and are turned into UTF-8 by the module itself: the
// bytes must be exactly those of the host's own UTF-8 copy (Buffer.from gives them too), lone
// surrogates included, whichever form (one-byte or two-byte) the engine holds the string in
// and wherever a multibyte unit falls among the blocks that are copied at once.
const test = require('node:test');
const assert = require('node:assert/strict');

const { root } = require('./helpers/addons');
const { parseJson } = require(root);

const ascii = (n) => 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(4).slice(0, n);

// A long seeded mix of every kind of unit, in runs, so that blocks of each kind meet in every
// alignment; the text is encoded in the same block it was copied into, which this also checks.
function mixed_units(count) {
  let state = 7;
  const next = (n) => ((state = (state * 1103515245 + 12345) >>> 0) >>> 8) % n;
  const kinds = [() => 'a', () => 'é', () => '語', () => '\uffff', () => '😀', () => '\ud800', () => '\udfff'];
  let s = '';
  while (s.length < count) s += kinds[next(kinds.length)]().repeat(1 + next(20));
  return s;
}

const strings = [
  ['a long mix of all kinds', mixed_units(20000)],
  // Over a million units: the block it is encoded in is large enough to be put on huge pages.
  ['a mix of all kinds, megabytes long', mixed_units(1_500_000)],
  ['long three-byte text', '語'.repeat(5000)],
  ['empty', ''],
  ['ASCII crossing the 16-unit blocks', ascii(40)],
  ['NUL', 'a\u0000b\u0000'],
  ['Latin-1 (one-byte string)', 'café ÿ ü \u0080'],
  ['two-byte boundaries', '\u007f\u0080\u07ff\u0800\uffff\ud7ff\ue000'],
  ['three-byte units, blocks of 8 and a tail', '\u0800\u0fff\u7fff\u8000\ud7ff\ue000\uefff\uffff'.repeat(3).slice(0, 21)],
  ['long BMP text', `${'語'.repeat(300)}é😀`],
  ['BMP text among ASCII', `${ascii(15)}日本語のテキスト${ascii(17)}€`],
  ['astral pair', '😀a𝄞'],
  ['lone high surrogate', 'a\ud800b'],
  ['lone low surrogate', 'a\udc00b'],
  ['low before high', '\udc00\ud800'],
  ['high surrogate last', `${ascii(7)}\ud83d`],
  ['two highs then a low', '\ud83d\ud83d\ude00'],
  // Pairs and lone halves on every position around the 8- and 16-unit blocks.
  ...[6, 7, 8, 15, 16, 17].flatMap((n) => [
    [`pair after ${n} ASCII units`, `${ascii(n)}😀${ascii(9)}`],
    [`lone high after ${n} ASCII units`, `${ascii(n)}\ud83d${ascii(9)}`],
    [`pair after ${n} BMP units`, `${'語'.repeat(n)}😀${'語'.repeat(9)}`],
    [`lone low after ${n} BMP units`, `${'語'.repeat(n)}\ude00語`],
  ]),
];

test('a catalogue text is read as the host encodes it in UTF-8', () => {
  for (const [name, s] of strings) {
    // The second value's column counts the bytes written for the first key and value.
    const [first, second] = parseJson(`{"${s}": "${s}", "n": "x"}`);
    const expected = Buffer.from(s, 'utf8');
    assert.equal(first.key, expected.toString('utf8'), name);
    assert.equal(first.value, expected.toString('utf8'), name);
    assert.equal(second.col, 2 * expected.length + 15, name);
  }
});

test('an assigned key or value is stored as the host encodes it in UTF-8', () => {
  const [message] = parseJson('{"a": "b"}');
  for (const [name, s] of strings) {
    // Twice over, so that halves left lone in `s` can meet across the seam.
    const twice = `${s}${s}`;
    message.key = s;
    message.value = twice;
    assert.equal(message.key, Buffer.from(s, 'utf8').toString('utf8'), name);
    assert.equal(message.value, Buffer.from(twice, 'utf8').toString('utf8'), name);
  }
});
