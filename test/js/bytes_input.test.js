'use strict';
// parseJson takes a Uint8Array (a Buffer included) as the catalogue's UTF-8 bytes: checked as
// a file's bytes are, then scanned as they are. Columns count bytes either way, so the entries
// are those of the same text given as a string.
const test = require('node:test');
const assert = require('node:assert/strict');

const { root, run_node } = require('./helpers/addons');
const { parseJson } = require(root);

const rows = (array) => array.map((m) => [m.key, m.value, m.line, m.col]);
const catalogue = (n) => `{${Array.from({ length: n }, (_, i) => `"k${i}": "v${i} é😀\\n"`).join(',\n ')}}`;

test('bytes give the entries of the same text given as a string', () => {
  const texts = [
    '{"a": "b"}',
    '',
    '{}',
    '\uFEFF{"é": "ü", "k": "日本", "x": "😀"}',
    '{\r\n  "a": "1\\u00e9\\n",\r\n  "a\\"b": "2"\r\n}',
    '{"a": "1", "b": "2", "c": "3',
    catalogue(1500),
  ];
  for (const text of texts) {
    const expected = rows(parseJson(text));
    const bytes = Buffer.from(text);
    // A view that starts inside its buffer and ends before the buffer does.
    const framed = Buffer.concat([Buffer.from('xx'), bytes, Buffer.from('"}yy')]).subarray(2, 2 + bytes.length);
    for (const [label, input] of [['Buffer', bytes], ['Uint8Array', new Uint8Array(bytes)], ['a view', framed]]) {
      assert.deepEqual(rows(parseJson(input)), expected, `${label}: ${text.slice(0, 40)}`);
    }
  }
  // The bytes of a shared buffer are read as any others.
  const shared = new Uint8Array(new SharedArrayBuffer(10));
  shared.set(Buffer.from('{"a": "b"}'));
  assert.deepEqual(rows(parseJson(shared)), [['a', 'b', 1, 7]]);
});

test('bytes that are not UTF-8 are refused wherever they lie', () => {
  const invalid = { code: 'GenericFailure', message: 'stream did not contain valid UTF-8' };
  const cases = [
    ['in a value', [...Buffer.from('{"a": "'), 0xff, ...Buffer.from('"}')]],
    ['after the closing brace', [...Buffer.from('{"a": "b"}\n'), 0xc3]],
    ['before the opening brace', [0x80, ...Buffer.from('{"a": "b"}')]],
    ['an encoded surrogate', [...Buffer.from('{"a": "'), 0xed, 0xa0, 0x80, ...Buffer.from('"}')]],
    ['an overlong encoding', [...Buffer.from('{"a": "'), 0xc0, 0xaf, ...Buffer.from('"}')]],
  ];
  for (const [label, bytes] of cases) {
    assert.throws(() => parseJson(Uint8Array.from(bytes)), invalid, label);
    assert.throws(() => parseJson(Buffer.from(bytes)), invalid, label);
  }
});

test('other binary values are not text', () => {
  const not_text = (description) => ({
    code: 'StringExpected',
    message: `Failed to convert JavaScript value \`${description}\` into native UTF-8 string`,
  });
  const bytes = Buffer.from('{"a": "b"}');
  const cases = [
    [new Uint8ClampedArray(bytes), 'Object {"0":123,"1":34,"2":97,"3":34,"4":58,"5":32,"6":34,"7":98,"8":34,"9":125}'],
    [new Int8Array(2), 'Object {"0":0,"1":0}'],
    [new Uint16Array(1), 'Object {"0":0}'],
    [new Float64Array(1), 'Object {"0":0}'],
    [new BigUint64Array(0), 'Object {}'],
    [bytes.buffer.slice(0, 10), 'Object {}'],
    [new SharedArrayBuffer(4), 'Object {}'],
    [new DataView(new ArrayBuffer(4)), 'Object {}'],
  ];
  for (const [value, description] of cases) {
    assert.throws(() => parseJson(value), not_text(description), Object.prototype.toString.call(value));
  }
});

// Script runs while a parse is under way: the batch script calls the Object.setPrototypeOf it
// found when it was compiled, after the first batch is stored and before the next is scanned.
// A child process replaces it before its first parse, so that the hook runs mid-parse.
test('bytes changed, detached or transferred by script during the parse leave every result whole', () => {
  const result = run_node(`
    const assert = require('node:assert/strict');
    const real = Object.setPrototypeOf;
    let hook = null;
    let ran = 0;
    Object.setPrototypeOf = function (object, prototype) {
      if (hook !== null && prototype === null) {
        ran += 1;
        hook();
      }
      return real(object, prototype);
    };
    const { parseJson } = require(root);
    const catalogue = (prefix) =>
      '{' + Array.from({ length: 3000 }, (_, i) => '"' + prefix + i + '": "v' + i + '"').join(', ') + '}';
    const rows = (entries) => entries.map(({ key, value, line, col }) => [key, value, line, col]);
    const text = catalogue('k');
    const expected = rows(parseJson(text));
    const other = Buffer.from(catalogue('x'));
    const hooks = {
      'overwritten with another catalogue': (bytes) => bytes.set(other.subarray(0, bytes.length)),
      'overwritten with bytes that are not UTF-8': (bytes) => bytes.fill(0xff),
      'detached by a transfer': (bytes) => structuredClone(bytes.buffer, { transfer: [bytes.buffer] }),
    };
    for (const [label, change] of Object.entries(hooks)) {
      const bytes = new Uint8Array(Buffer.from(text));
      ran = 0;
      hook = () => change(bytes);
      const entries = parseJson(bytes);
      hook = null;
      assert.equal(ran, 1, label + ': the hook ran during the parse');
      assert.deepEqual(rows(entries), expected, label);
    }
    console.log('ok');
  `);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout.trim(), 'ok');
});

test('a byte array of 4 GiB or more is refused before it is copied', () => {
  // The array's memory is never touched, so it takes address space only.
  const result = run_node(`
    const { parseJson } = require(root);
    let failure = null;
    try { parseJson(new Uint8Array(2 ** 32)); } catch (error) { failure = { code: error.code, message: error.message }; }
    const rss = Math.round(process.memoryUsage().rss / 1048576);
    console.log(JSON.stringify({ failure, rss, after: parseJson(Buffer.from('{"a": "b"}')).length }));
  `);
  assert.equal(result.status, 0, result.stderr);
  const { failure, rss, after } = JSON.parse(result.stdout);
  assert.deepEqual(failure, {
    code: 'GenericFailure',
    message: 'byte array is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)',
  });
  assert.ok(rss < 1024, `${rss} MiB resident: the bytes were read`);
  assert.equal(after, 1);
});
