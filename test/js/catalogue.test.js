'use strict';
// readCatalogue and readCatalogueFile as a caller sees them: entries of nested catalogues with
// their ranges, the CatalogueEntry class, the plain form, problems, and the errors of the inputs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const util = require('node:util');

const { root, run_node } = require('./helpers/addons');
const { parseJson, parseJsonFile, readCatalogue, readCatalogueFile, CatalogueEntry, Message } = require(root);

const FIELDS = ['path', 'key', 'value', 'line', 'col', 'endLine', 'endCol', 'keyLine', 'keyCol', 'keyEndLine', 'keyEndCol'];
const fields_of = (entry) => Object.fromEntries(FIELDS.map((name) => [name, entry[name]]));
// An entry as [key, value, "line:col-endLine:endCol", "keyLine:keyCol-keyEndLine:keyEndCol"].
const row = (e) => [e.key, e.value, `${e.line}:${e.col}-${e.endLine}:${e.endCol}`, `${e.keyLine}:${e.keyCol}-${e.keyEndLine}:${e.keyEndCol}`];

test('a nested catalogue gives every leaf with its exact ranges', () => {
  const { entries, problems } = readCatalogue('{"a": {"b": "x"}, "c": "y"}');
  assert.deepEqual(problems, []);
  assert.deepEqual(entries.map(fields_of), [
    { path: ['a', 'b'], key: 'a.b', value: 'x', line: 1, col: 13, endLine: 1, endCol: 16, keyLine: 1, keyCol: 8, keyEndLine: 1, keyEndCol: 11 },
    { path: ['c'], key: 'c', value: 'y', line: 1, col: 24, endLine: 1, endCol: 27, keyLine: 1, keyCol: 19, keyEndLine: 1, keyEndCol: 22 },
  ]);
});

test('paths, keys and ranges over depth, arrays, duplicates, escapes and non-ASCII', () => {
  const text = [
    '{',
    '  "nav": {"home": "Home", "menu": {"open": "Open"}},',
    '  "days": ["Mo", ["Tu"], {"x": "We"}],',
    '  "nav": {"home": "Again"},',
    '  "caf\\u00e9": {"cr\\u00e8me": "br\\u00fbl\\u00e9e \\ud83c\\udf6e"},',
    '  "日本": {"語": "にほんご"},',
    '  "": {"": ""}',
    '}',
  ].join('\n');
  const { entries, problems } = readCatalogue(text);
  assert.deepEqual(problems, []);
  assert.deepEqual(entries.map((e) => e.path), [
    ['nav', 'home'], ['nav', 'menu', 'open'], ['days', 0], ['days', 1, 0], ['days', 2, 'x'], ['nav', 'home'],
    ['café', 'crème'], ['日本', '語'], ['', ''],
  ]);
  assert.deepEqual(entries.map(row), [
    ['nav.home', 'Home', '2:19-2:25', '2:11-2:17'],
    ['nav.menu.open', 'Open', '2:44-2:50', '2:36-2:42'],
    ['days.0', 'Mo', '3:12-3:16', '3:3-3:9'],
    ['days.1.0', 'Tu', '3:19-3:23', '3:3-3:9'],
    ['days.2.x', 'We', '3:32-3:36', '3:27-3:30'],
    ['nav.home', 'Again', '4:19-4:26', '4:11-4:17'],
    ['café.crème', 'brûlée 🍮', '5:31-5:62', '5:17-5:29'],
    // 日本 is six bytes and 語 three: columns count bytes.
    ['日本.語', 'にほんご', '6:21-6:35', '6:14-6:19'],
    ['.', '', '7:12-7:14', '7:8-7:10'],
  ]);
  assert.deepEqual(readCatalogue(text, { separator: '/' }).entries.map((e) => e.key).slice(0, 3), ['nav/home', 'nav/menu/open', 'days/0']);
});

test('CRLF lines and a byte order mark count as parseJson counts them', () => {
  const text = '\ufeff{\r\n  "a": {\r\n    "b": "x"\r\n  },\r\n  "c": "y"\r\n}\r\n';
  assert.deepEqual(readCatalogue(text).entries.map(row), [
    ['a.b', 'x', '3:10-3:13', '3:5-3:8'],
    ['c', 'y', '5:8-5:11', '5:3-5:6'],
  ]);
  // The mark is three bytes of line 1.
  assert.deepEqual(readCatalogue('\ufeff{"a": "x"}').entries.map(row), [['a', 'x', '1:10-1:13', '1:5-1:8']]);
});

test('on a flat catalogue the entries, values and positions are those of parseJson', () => {
  // Escapes, non-ASCII, CRLF lines, and values long enough to cross several 64-byte blocks.
  const generated = JSON.stringify(
    Object.fromEntries(Array.from({ length: 300 }, (_, i) => [`key.${i}`, i % 3 === 0 ? `é ${i}\n"q"` : `v${'x'.repeat(i)}`])),
    null,
    2,
  ).replace(/\n/g, '\r\n');
  const texts = [
    fs.readFileSync(path.join(root, 'examples', 'en.json'), 'utf8'),
    fs.readFileSync(path.join(root, 'test', 'fixtures', 'cli', 'latin1.json'), 'utf8'),
    generated,
    '{"a":"1","b":"\\u00e9\\t\\\\","a":"dup"}',
  ];
  for (const text of texts) {
    const messages = parseJson(text);
    const { entries, problems } = readCatalogue(text);
    assert.deepEqual(problems, []);
    assert.ok(entries.length > 0);
    assert.deepEqual(
      entries.map((e) => [e.key, e.value, e.line, e.col]),
      messages.map((m) => [m.key, m.value, m.line, m.col]),
    );
    assert.deepEqual(readCatalogue(Buffer.from(text)).entries.map(row), entries.map(row));
  }
});

test('positions past 16 bits: a line of more than 65535 bytes, a catalogue of more than 65535 lines', () => {
  const long = 'x'.repeat(70000);
  assert.deepEqual(readCatalogue(`{"a": "${long}", "b": "y"}`).entries.map(row).map((r) => r.slice(2)), [
    ['1:7-1:70009', '1:2-1:5'],
    ['1:70016-1:70019', '1:70011-1:70014'],
  ]);
  const { entries } = readCatalogue(`{"a": "x",${'\n'.repeat(70000)}"b": {"c": "y"}}`, { plain: true });
  assert.deepEqual(entries.map(row), [
    ['a', 'x', '1:7-1:10', '1:2-1:5'],
    ['b.c', 'y', '70001:12-70001:15', '70001:7-70001:10'],
  ]);
});

test('CatalogueEntry: read-only prototype accessors, no own keys, fields through toJSON', () => {
  const [entry] = readCatalogue('{"a": {"b": "x"}}').entries;
  assert.ok(entry instanceof CatalogueEntry);
  assert.deepEqual(Reflect.ownKeys(entry), []);
  for (const name of FIELDS) {
    const descriptor = Object.getOwnPropertyDescriptor(CatalogueEntry.prototype, name);
    assert.equal(typeof descriptor.get, 'function', name);
    assert.equal(descriptor.set, undefined, name);
    assert.throws(() => {
      'use strict';
      entry[name] = 1;
    }, TypeError);
  }
  assert.equal(entry.value, 'x');
  const to_json = Object.getOwnPropertyDescriptor(CatalogueEntry.prototype, 'toJSON');
  assert.equal(to_json.enumerable, false);
  assert.deepEqual(JSON.parse(JSON.stringify(entry)), fields_of(entry));
  assert.deepEqual(Object.keys(JSON.parse(JSON.stringify(entry))), FIELDS);
  // Every read is a fresh array, so a caller's change cannot reach the entry.
  entry.path.push('changed');
  assert.deepEqual(entry.path, ['a', 'b']);
  assert.match(util.inspect(entry), /^CatalogueEntry \{\n? *path: \[ 'a', 'b' \],/);
});

test('CatalogueEntry cannot be constructed, and its accessors refuse other objects', () => {
  class Sub extends CatalogueEntry {}
  for (const attempt of [() => new CatalogueEntry(), () => new Sub(), () => Reflect.construct(CatalogueEntry, [Symbol()])]) {
    assert.throws(attempt, { message: 'Class contains no `constructor`, can not new it!' });
  }
  const refusal = { code: 'InvalidArg', message: 'Failed to unwrap exclusive reference of `CatalogueEntry` type from napi value' };
  const impostor = Object.create(CatalogueEntry.prototype);
  assert.throws(() => impostor.value, refusal);
  assert.throws(() => impostor.toJSON(), refusal);
  // A Message is no CatalogueEntry, and the other way round.
  const [message] = parseJson('{"a": "x"}');
  const [entry] = readCatalogue('{"a": "x"}').entries;
  assert.throws(() => Object.getOwnPropertyDescriptor(CatalogueEntry.prototype, 'value').get.call(message), refusal);
  assert.throws(() => Object.getOwnPropertyDescriptor(Message.prototype, 'value').get.call(entry), { code: 'InvalidArg' });
  assert.equal(util.inspect(impostor), 'CatalogueEntry {}');
});

test('plain: true gives plain objects with the same fields', () => {
  const text = '{"a": {"b": "x", "c": ["y"]}, "d": "z"}';
  const instances = readCatalogue(text).entries;
  const { entries, problems } = readCatalogue(text, { plain: true, separator: ':' });
  assert.deepEqual(problems, []);
  for (const entry of entries) assert.equal(Object.getPrototypeOf(entry), Object.prototype);
  assert.deepEqual(entries, instances.map((e) => ({ ...e.toJSON(), key: e.path.join(':') })));
});

test('problems: not-a-string and syntax-error, with the entries before the error', () => {
  const cases = [
    ['{"a": 1, "b": true, "c": null, "d": {}, "e": [], "f": "ok"}', ['f'], [
      ['not-a-string', 'expected a string, found a number', 1, 7],
      ['not-a-string', 'expected a string, found a boolean', 1, 15],
      ['not-a-string', 'expected a string, found null', 1, 26],
      ['not-a-string', 'expected a string, found an empty object', 1, 37],
      ['not-a-string', 'expected a string, found an empty array', 1, 46],
    ]],
    ['{"a": "x", "b": {"c": "y"', ['a', 'b.c'], [['syntax-error', 'expected `,` or `}`, found the end of the text', 1, 26]]],
    ['{"a": "x",\n  "b": "\\x"}', ['a'], [['syntax-error', 'expected an escape (one of `"\\/bfnrtu` after the backslash), found `x`', 2, 10]]],
    ['{"a": "\\u+041"}', [], [['syntax-error', 'expected a hexadecimal digit, found `+`', 1, 10]]],
    ['{"a": "x",}', ['a'], [['syntax-error', 'expected a member name, found `}`', 1, 11]]],
    ['', [], [['syntax-error', 'expected a value, found the end of the text', 1, 1]]],
  ];
  for (const [text, keys, want] of cases) {
    const { entries, problems } = readCatalogue(text);
    assert.deepEqual(entries.map((e) => e.key), keys, text);
    assert.deepEqual(problems.map((p) => [p.rule, p.message, p.line, p.col]), want, text);
    assert.deepEqual(Object.keys(problems[0]), ['rule', 'message', 'line', 'col']);
  }
});

test('the inputs fail as parseJson and parseJsonFile fail', (t) => {
  const caught = (f) => {
    try {
      f();
    } catch (error) {
      return { code: error.code, message: error.message, errno: error.errno, syscall: error.syscall };
    }
    assert.fail('did not throw');
  };
  for (const input of [undefined, 42, { a: 1 }, new Uint16Array(2), new Uint8Array([0xff]), Symbol('s')]) {
    assert.deepEqual(caught(() => readCatalogue(input)), caught(() => parseJson(input)));
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-read-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'bad.json'), Buffer.from([0x7b, 0xff, 0x7d]));
  for (const input of [path.join(dir, 'missing.json'), dir, path.join(dir, 'bad.json'), 7, 'a\0b']) {
    assert.deepEqual(caught(() => readCatalogueFile(input)), caught(() => parseJsonFile(input)));
  }
  assert.deepEqual(caught(() => readCatalogue('{}', 'plain')), { code: 'ObjectExpected', message: 'options must be an object', errno: undefined, syscall: undefined });
  assert.deepEqual(caught(() => readCatalogue('{}', { separator: 1 })).code, 'StringExpected');
});

test('readCatalogueFile reads a file as readCatalogue reads its text', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-read-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'common.json');
  const text = '{\n  "greeting": {"hello": "Grüß dich"},\n  "list": ["a", 2]\n}\n';
  fs.writeFileSync(file, text);
  const from_file = readCatalogueFile(file, { plain: true });
  assert.deepEqual(from_file, readCatalogue(text, { plain: true }));
  assert.equal(from_file.problems[0].rule, 'not-a-string');
});

test('results reach no accessor a script put on a prototype', () => {
  const script = `
    const { readCatalogue } = require(root);
    Object.defineProperty(Array.prototype, '0', { set() { process.exit(3); }, configurable: true });
    Object.defineProperty(Object.prototype, 'path', { set() { process.exit(4); }, configurable: true });
    const { entries, problems } = readCatalogue('{"a": {"b": "x"}, "c": 1}', { plain: true });
    const [instance] = readCatalogue('{"a": {"b": "x"}}').entries;
    if (entries[0].key !== 'a.b' || problems.length !== 1 || instance.key !== 'a.b') process.exit(1);`;
  assert.equal(run_node(script).status, 0);
});

test('a worker thread reads with its own class', () => {
  const script = `
    const { Worker } = require('node:worker_threads');
    const module_path = root;
    const source = \`
      const { readCatalogue, CatalogueEntry } = require(\${JSON.stringify(module_path)});
      const [entry] = readCatalogue('{"a": {"b": "x"}}').entries;
      require('node:worker_threads').parentPort.postMessage([entry instanceof CatalogueEntry, JSON.stringify(entry)]);\`;
    const { CatalogueEntry } = require(module_path);
    new Worker(source, { eval: true }).on('message', ([own, json]) => {
      process.exit(own && JSON.parse(json).keyCol === 8 && JSON.parse(json).key === 'a.b' ? 0 : 1);
    });`;
  assert.equal(run_node(script).status, 0);
});
