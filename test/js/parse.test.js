'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root } = require('./helpers/addons');
const os_errors = require('./helpers/os_errors');
const { parseJson, parseJsonFile, Message } = require(root);

const entries = (array) => array.map((m) => [m.key, m.value, m.line, m.col]);

// An array that has exactly one element per index below its length.
function assert_dense(array, length) {
  assert.ok(Array.isArray(array));
  assert.equal(array.length, length);
  assert.equal(Object.keys(array).length, length);
  for (const element of array) assert.ok(element instanceof Message);
}

// Text, then the [key, value, line, col] of each entry; col counts UTF-8 bytes.
const catalogue_cases = [
  ['one entry', '{"a": "b"}', [['a', 'b', 1, 7]]],
  ['empty text', '', []],
  ['no opening brace', '"a": "b"', []],
  ['empty object', '{}', []],
  ['entries on their own lines', '{\n  "a": "1",\n  "bb": "22"\n}\n', [['a', '1', 2, 8], ['bb', '22', 3, 9]]],
  // A carriage return is an ordinary byte: it ends no line and counts on the line it ends.
  ['CRLF line ends', '{\r\n  "a": "1",\r\n  "b": "2"\r\n}', [['a', '1', 2, 8], ['b', '2', 3, 8]]],
  ['a lone carriage return', '{"a": "1",\r"b": "2"}', [['a', '1', 1, 7], ['b', '2', 1, 17]]],
  ['a byte order mark before the brace', '\uFEFF{"a": "b"}', [['a', 'b', 1, 10]]],
  ['multibyte keys and values', '{"é": "ü", "k": "日本", "x": "y"}', [['é', 'ü', 1, 8], ['k', '日本', 1, 19], ['x', 'y', 1, 34]]],
  ['a character beyond the BMP', '{"😀": "😀", "a": "b"}', [['😀', '😀', 1, 10], ['a', 'b', 1, 23]]],
  ['escapes decoded in values only', '{"k\\n": "x\\ny\\u00e9\\"", "q": "\\ud83d\\ude00"}',
    [['k\\n', 'x\nyé"', 1, 9], ['q', '😀', 1, 30]]],
  ['the lenient \\u+ escape: a plus sign and three hex digits', '{"a": "\\u+041\\u+0041"}', [['a', 'A\u00041', 1, 7]]],
  // Keys are taken verbatim; a backslash decides only which quote closes the key.
  ['an escaped quote in a key', '{"a\\"b": "x"}', [['a\\"b', 'x', 1, 10]]],
  ['a key that ends in an escaped backslash', '{"a\\\\": "x", "b": "y"}', [['a\\\\', 'x', 1, 9], ['b', 'y', 1, 19]]],
  ['escaped quotes and a closing brace in keys', '{"say \\"hi\\"": "x", "z}": "y", "w": "v"}',
    [['say \\"hi\\"', 'x', 1, 16], ['z}', 'y', 1, 27], ['w', 'v', 1, 37]]],
  ['a closing brace in a key', '{"a}b": "x"}', [['a}b', 'x', 1, 9]]],
  ['braces in a key end nothing', '{"a": "1", "x {1} y": "2", "b": "3"}', [['a', '1', 1, 7], ['x {1} y', '2', 1, 23], ['b', '3', 1, 33]]],
  ['NUL characters kept', '{"a\u0000b": "c\u0000d"}', [['a\u0000b', 'c\u0000d', 1, 9]]],
  ['cut off in the third entry', '{"a": "1", "b": "2", "c": "3', [['a', '1', 1, 7], ['b', '2', 1, 17]]],
  ['cut off in the third key', '{"a": "1", "b": "2", "c', [['a', '1', 1, 7], ['b', '2', 1, 17]]],
  ['a malformed escape ends the walk', '{"a": "1", "b": "\\u12", "c": "3"}', [['a', '1', 1, 7]]],
  ['nothing after the closing brace is read', '{"a": "1"} {"b": "2"}', [['a', '1', 1, 7]]],
];

test('parseJson answers one Message per entry, in source order, with its position', async (t) => {
  for (const [label, text, expected] of catalogue_cases) {
    await t.test(label, () => {
      const result = parseJson(text);
      assert_dense(result, expected.length);
      assert.deepEqual(entries(result), expected);
    });
  }
});

test('the result is dense at every size', () => {
  const lines = [];
  for (let i = 0; i < 1500; i += 1) lines.push(`  "key${i}": "value ${i}"`);
  const result = parseJson(`{\n${lines.join(',\n')}\n}`);
  assert_dense(result, 1500);
  result.forEach((message, i) => {
    assert.deepEqual([message.key, message.value, message.line, message.col],
      [`key${i}`, `value ${i}`, i + 2, 10 + String(i).length]);
  });
  // Iteration and serialisation see only the entries, never holes.
  assert.equal([...parseJson('{"a": "1", "b": "2"}')].length, 2);
  assert.equal(JSON.stringify(parseJson('{"a": "1", "b": "2"}')), '[{"key":"a","value":"1","line":1,"col":7},{"key":"b","value":"2","line":1,"col":17}]');
  assert.equal(JSON.stringify(parseJson('{}')), '[]');
});

// Entries are cut in batches of a few dozen: a malformed escape ends the walk wherever it falls
// in one, and escaped values decode alike on either side of a batch's end.
test('a malformed escape ends the walk at any entry, escaped values decode at every one', () => {
  for (const bad of [0, 1, 62, 63, 64, 65, 127, 128, 200]) {
    const lines = [];
    for (let i = 0; i < 200; i += 1) lines.push(i === bad ? `"k${i}": "\\u12"` : `"k${i}": "v\\t${i}"`);
    const result = parseJson(`{${lines.join(', ')}}`);
    const kept = Math.min(bad, 200);
    assert_dense(result, kept);
    result.forEach((message, i) => assert.deepEqual([message.key, message.value], [`k${i}`, `v\t${i}`]));
  }
});

test('arguments after the first are ignored', () => {
  const text = '{"a": "b"}';
  assert.deepEqual(entries(parseJson(text, 'ignored', 42)), entries(parseJson(text)));
});

test('each call answers new instances', () => {
  const first = parseJson('{"a": "b"}');
  const second = parseJson('{"a": "b"}');
  assert.notEqual(first, second);
  assert.notEqual(first[0], second[0]);
  first[0].value = 'changed';
  assert.equal(second[0].value, 'b');
});

test('parseJsonFile', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-parse-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const write = (name, content) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, content);
    return file;
  };
  const generic = (message) => ({ code: 'GenericFailure', message });

  await t.test('reads the bytes as they are, like parseJson reads the same text', () => {
    for (const [label, text] of catalogue_cases) {
      const file = write('catalogue.json', text);
      assert.deepEqual(entries(parseJsonFile(file)), entries(parseJson(text)), label);
    }
    assert_dense(parseJsonFile(write('empty.json', '')), 0);
  });

  await t.test('a relative path is resolved against the working directory', (st) => {
    write('relative.json', '{"here": "yes"}');
    const before = process.cwd();
    process.chdir(dir);
    st.after(() => process.chdir(before));
    assert.deepEqual(entries(parseJsonFile('relative.json')), [['here', 'yes', 1, 10]]);
    assert.deepEqual(entries(parseJsonFile(`./../${path.basename(dir)}/relative.json`)), [['here', 'yes', 1, 10]]);
  });

  await t.test('file failures', () => {
    assert.throws(() => parseJsonFile(path.join(dir, 'missing.json')), generic(os_errors.missing.message));
    if (process.platform !== 'win32') assert.throws(() => parseJsonFile(''), generic(os_errors.missing.message));
    assert.throws(() => parseJsonFile(dir), generic(os_errors.directory.message));
    assert.throws(() => parseJsonFile(path.join(write('plain.json', '{}'), 'below')), generic(os_errors.not_a_directory.message));
  });

  await t.test('a NUL in the path is refused, even where the part before it names a file', () => {
    const real = write('real.json', '{"a": "b"}');
    assert.throws(() => parseJsonFile(`${real}\u0000.json`), generic('file name contained an unexpected NUL byte'));
  });

  await t.test('bytes that are not UTF-8 are refused wherever they lie', () => {
    const invalid = generic('stream did not contain valid UTF-8');
    const cases = [
      ['in a value', Buffer.from([...Buffer.from('{"a": "'), 0xff, ...Buffer.from('"}')])],
      ['after the closing brace', Buffer.concat([Buffer.from('{"a": "b"}\n'), Buffer.from([0xc3])])],
      ['before the opening brace', Buffer.concat([Buffer.from([0x80]), Buffer.from('{"a": "b"}')])],
      ['an encoded surrogate', Buffer.from([...Buffer.from('{"a": "'), 0xed, 0xa0, 0x80, ...Buffer.from('"}')])],
    ];
    for (const [label, bytes] of cases) {
      assert.throws(() => parseJsonFile(write('invalid.json', bytes)), invalid, label);
    }
  });

  await t.test('a path that is not a string fails exactly as parseJson does', () => {
    for (const value of [42, undefined, { path: 'x' }]) {
      let expected;
      try {
        parseJson(value);
      } catch (error) {
        expected = error;
      }
      assert.throws(() => parseJsonFile(value), { code: expected.code, message: expected.message });
    }
  });
});
