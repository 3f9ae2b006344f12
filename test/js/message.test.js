'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const { root, load_foreign_addon, run_node } = require('./helpers/addons');
const { Message, parseJson } = require(root);

const fields = ['key', 'value', 'line', 'col'];
const accessor = (name) => Object.getOwnPropertyDescriptor(Message.prototype, name);
const read = (message) => Object.fromEntries(fields.map((name) => [name, message[name]]));
const unwrap_failure = {
  code: 'InvalidArg',
  message: 'Failed to unwrap exclusive reference of `Message` type from napi value',
};

test('an entry reads back as a Message with its key, value and position', () => {
  const [message] = parseJson('{"a": "b"}');
  assert.ok(message instanceof Message);
  assert.deepEqual(read(message), { key: 'a', value: 'b', line: 1, col: 7 });
});

test('a Message has no own keys; in and for...in see the four accessors in order', () => {
  const [message] = parseJson('{"a": "b"}');
  assert.deepEqual(Reflect.ownKeys(message), []);
  for (const name of fields) assert.ok(name in message, name);
  const seen = [];
  for (const name in message) seen.push(name);
  assert.deepEqual(seen, fields);
});

test('JSON.stringify gives the four fields, through a toJSON that for...in does not list', () => {
  const [first, second] = parseJson('{"a": "b\\n\u00e9", "c": "d"}');
  second.value = 'set';
  second.col = 99;
  assert.equal(JSON.stringify([first, second]),
    '[{"key":"a","value":"b\\n\u00e9","line":1,"col":7},{"key":"c","value":"set","line":1,"col":99}]');
  const toJSON = Object.getOwnPropertyDescriptor(Message.prototype, 'toJSON');
  assert.deepEqual({ ...toJSON, value: typeof toJSON.value }, { value: 'function', writable: true, enumerable: false, configurable: true });
  assert.deepEqual(Reflect.ownKeys(first.toJSON()), fields);
  assert.throws(() => JSON.stringify(Object.create(Message.prototype)), unwrap_failure);
});

test('setters change their own instance only', () => {
  const [first, second] = parseJson('{"a": "b", "c": "d"}');
  const second_before = read(second);
  first.key = 'renamed';
  first.value = 'changed';
  first.line = 42;
  first.col = 4294967295;
  assert.deepEqual(read(first), { key: 'renamed', value: 'changed', line: 42, col: 4294967295 });
  assert.deepEqual(read(second), second_before);
});

test('texts keep NUL characters and non-ASCII text, also after assignments between the two', () => {
  const [parsed, message] = parseJson('{"k\u0000\u00e9": "v\\u0000w \u00e9\ud83d\ude00", "a": "b"}');
  assert.equal(parsed.key, 'k\u0000\u00e9');
  assert.equal(parsed.value, 'v\u0000w \u00e9\ud83d\ude00');
  // Each text is read after each assignment, so a form chosen for the old text (pure ASCII
  // or not) must not be reused for the new one.
  assert.deepEqual([message.key, message.value], ['a', 'b']);
  for (const text of ['caf\u00e9 \u00ff', 'x\u0000y', '', 'plain', '\u4e2d\u6587', 'ascii again']) {
    message.key = text;
    message.value = text;
    assert.equal(message.key, text);
    assert.equal(message.value, text);
  }
});

test('a rejected assignment throws and leaves the property as it was', () => {
  const cases = [
    { name: 'key', assigned: 5, code: 'StringExpected', message: /^Failed to convert JavaScript value `Number 5` into / },
    { name: 'value', assigned: null, code: 'StringExpected', message: /^Failed to convert JavaScript value `Null` into / },
    { name: 'col', assigned: '3', code: 'NumberExpected', message: /^Failed to convert napi value String into / },
    { name: 'line', assigned: {}, code: 'NumberExpected', message: /^Failed to convert napi value Object into / },
  ];
  for (const { name, assigned, code, message } of cases) {
    const [entry] = parseJson('{"a": "b"}');
    const before = read(entry);
    assert.throws(() => { entry[name] = assigned; }, { code, message }, name);
    assert.deepEqual(read(entry), before, name);
  }
});

test('a setter called without an argument throws InvalidArg', () => {
  const [message] = parseJson('{"a": "b"}');
  const before = read(message);
  for (const name of fields) {
    assert.throws(() => accessor(name).set.call(message), {
      code: 'InvalidArg',
      message: '1 arguments required by received 0.',
    }, name);
  }
  assert.deepEqual(read(message), before);
});

test('accessors refuse every receiver that is not a Message of this module', () => {
  const receivers = {
    'the prototype': Message.prototype,
    'a plain object': {},
    'an object inheriting from the prototype': Object.create(Message.prototype),
    // Wrapped by other native code: reading its pointer as a record would crash the process.
    'an object wrapped by another addon': load_foreign_addon().wrapPlainObject(),
    'a number': 42,
  };
  for (const [label, receiver] of Object.entries(receivers)) {
    for (const name of fields) {
      assert.throws(() => accessor(name).get.call(receiver), unwrap_failure, `get ${name} on ${label}`);
      // The receiver is refused before the argument is looked at.
      assert.throws(() => accessor(name).set.call(receiver, 'x'), unwrap_failure, `set ${name} on ${label}`);
    }
  }
  assert.throws(() => Message.prototype.key, unwrap_failure);
  assert.throws(() => Message.prototype.toJSON.call({}), unwrap_failure);
});

test('the accessors are enumerable and configurable, on the prototype only', () => {
  for (const name of fields) {
    const { get, set, enumerable, configurable } = accessor(name);
    assert.deepEqual([typeof get, typeof set, enumerable, configurable], ['function', 'function', true, true], name);
  }
});

test('one kept entry keeps the block of its parse: it reads and writes right after the rest is collected', () => {
  const result = run_node(`
    const { parseJson } = require(root);
    const text = '{' + Array.from({ length: 5000 }, (_, i) => '"k' + i + '": "v' + i + ' \\\\u00e9"').join(',') + '}';
    let kept = [];
    for (let round = 0; round < 20; round++) {
      const messages = parseJson(text);
      kept.push(messages[round * 250]);
    }
    const settle = async () => {
      for (let i = 0; i < 4; i += 1) { global.gc(); await new Promise((resolve) => setImmediate(resolve)); }
    };
    (async () => {
      await settle();
      const read = kept.map((m) => [m.key, m.value, m.line, m.col]);
      kept.forEach((m, i) => { m.value = 'set ' + i; });
      await settle();
      // The value's opening quote, 1-based; the text is ASCII before the escapes.
      const col = (i) => text.indexOf('"v' + i + ' ') + 1;
      const right = read.every(([key, value, line, c], round) => {
        const i = round * 250;
        return key === 'k' + i && value === 'v' + i + ' \u00e9' && line === 1 && c === col(i);
      });
      console.log(JSON.stringify({ right, first: read[0], set: kept.map((m) => m.value).slice(18) }));
    })();
  `, { args: ['--expose-gc'] });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { right: true, first: ['k0', 'v0 \u00e9', 1, 8], set: ['set 18', 'set 19'] });
});

// Parses of a few entries share a block; their instances stay apart across the blocks they fill.
test('small parses read and write their own entries, kept or collected among the rest', () => {
  const result = run_node(`
    const { parseJson } = require(root);
    const text = (round) =>
      '{' + Array.from({ length: 1 + (round % 3) }, (_, i) => '"k' + round + '.' + i + '": "v\\u00e9' + round + '"').join(',') + '}';
    const kept = [];
    for (let round = 0; round < 3000; round++) {
      const messages = parseJson(text(round));
      if (round % 7 === 0) kept.push([round, messages.at(-1)]);
    }
    const settle = async () => {
      for (let i = 0; i < 4; i += 1) { global.gc(); await new Promise((resolve) => setImmediate(resolve)); }
    };
    (async () => {
      await settle();
      kept.forEach(([round, m], i) => { if (i % 2 === 0) m.value = 'set ' + round; });
      await settle();
      const wrong = kept.filter(([round, m], i) => {
        const last = round % 3;
        const value = i % 2 === 0 ? 'set ' + round : 'v\u00e9' + round;
        return m.key !== 'k' + round + '.' + last || m.value !== value || m.line !== 1;
      });
      console.log(JSON.stringify({ kept: kept.length, wrong: wrong.length }));
    })();
  `, { args: ['--expose-gc'] });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { kept: 429, wrong: 0 });
});

test('records of collected instances are released', () => {
  // Each round makes about 10 MB of native records and drops them; kept records would add up
  // to 400 MB, released ones are reused round after round.
  const result = run_node(`
    const { parseJson } = require(root);
    const value = 'x'.repeat(64 * 1024);
    const text = '{' + Array.from({ length: 160 }, (_, i) => '"k' + i + '": "' + value + '"').join(',') + '}';
    let collected = 0;
    const registry = new FinalizationRegistry(() => { collected += 1; });
    const settle = async () => {
      for (let i = 0; i < 4; i += 1) { global.gc(); await new Promise((resolve) => setImmediate(resolve)); }
    };
    const round = () => {
      const messages = parseJson(text);
      if (messages.length < 160 || messages[159].value.length !== value.length) throw new Error('unexpected parse');
      registry.register(messages[0], 0);
    };
    (async () => {
      for (let i = 0; i < 3; i += 1) { round(); await settle(); }
      const baseline = process.memoryUsage().rss;
      for (let i = 0; i < 40; i += 1) { round(); await settle(); }
      console.log(JSON.stringify({ growth: process.memoryUsage().rss - baseline, collected }));
    })();
  `, { args: ['--expose-gc'] });
  assert.equal(result.status, 0, result.stderr);
  const { growth, collected } = JSON.parse(result.stdout);
  assert.ok(collected >= 40, `only ${collected} of 43 rounds were collected`);
  assert.ok(growth < 150 * 1024 * 1024, `resident memory grew by ${(growth / 1048576).toFixed(0)} MB`);
});
