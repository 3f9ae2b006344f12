'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root } = require('./helpers/addons');
const os_errors = require('./helpers/os_errors');
const { parseJson, parseJsonFile } = require(root);

const string_failure = (description) => ({
  code: 'StringExpected',
  message: `Failed to convert JavaScript value \`${description}\` into native UTF-8 string`,
});

function named_function() {}
class NamedClass {}

test('a value that is not a string is described in the failure', async (t) => {
  const cases = [
    ['undefined', undefined, 'Undefined'],
    ['null', null, 'Null'],
    ['true', true, 'Boolean true'],
    ['false', false, 'Boolean false'],
    ['an integer', 42, 'Number 42'],
    ['a fraction', -1.5, 'Number -1.5'],
    ['NaN', NaN, 'Number NaN'],
    ['a large number', 1e21, 'Number 1e+21'],
    ['a symbol', Symbol('s'), 'Symbol'],
    ['a bigint', 10n, 'Unknown'],
    ['an object', { a: 1, b: [true, null] }, 'Object {"a":1,"b":[true,null]}'],
    ['an empty object', {}, 'Object {}'],
    ['an array', [1, 'x'], 'Object [1,"x"]'],
    ['an object with a getter', { get a() { return 'got'; } }, 'Object {"a":"got"}'],
    ['a boxed string', new String('s'), 'Object "s"'],
    ['an object that serialises to nothing', { toJSON() { return undefined; } }, 'Object undefined'],
    ['a named function', named_function, 'function named_function(..) '],
    ['a class', NamedClass, 'function NamedClass(..) '],
    ['an unnamed function', [function () {}][0], 'function anonymous(..) '],
    ['an unnamed arrow function', [() => {}][0], 'function anonymous(..) '],
  ];
  for (const [label, value, description] of cases) {
    await t.test(label, () => {
      assert.throws(() => parseJson(value), string_failure(description));
      // The path goes through the same conversion and fails the same way.
      assert.throws(() => parseJsonFile(value), string_failure(description));
    });
  }
});

test('a thrown failure is a plain Error with its own code and message', () => {
  let caught;
  try {
    parseJson();
  } catch (error) {
    caught = error;
  }
  assert.ok(caught instanceof Error);
  assert.equal(Object.getPrototypeOf(caught), Error.prototype);
  assert.deepEqual(Object.keys(caught), ['code']);
  assert.deepEqual({ code: caught.code, message: caught.message }, string_failure('Undefined'));
});

test('what serialising a rejected object throws reaches the caller itself', async (t) => {
  await t.test('an Error thrown by toJSON, the very object', () => {
    const thrown = new RangeError('from toJSON');
    assert.throws(
      () => parseJson({ toJSON() { throw thrown; } }),
      (error) => error === thrown,
    );
  });
  await t.test('a value that is not an Error, unchanged', () => {
    const thrown = { not: 'an Error' };
    assert.throws(
      () => parseJson({ toJSON() { throw thrown; } }),
      (error) => error === thrown,
    );
    assert.throws(() => parseJson({ toJSON() { throw 'text'; } }), (error) => error === 'text');
  });
  await t.test("the serialiser's own refusals", () => {
    const circular = {};
    circular.self = circular;
    assert.throws(() => parseJson(circular), { name: 'TypeError', message: /circular/ });
    assert.throws(() => parseJson({ big: 1n }), { name: 'TypeError', message: /BigInt/ });
  });
  await t.test('a toJSON that parses itself runs out of stack, not the process', () => {
    const recursive = { toJSON() { return parseJson(recursive); } };
    assert.throws(() => parseJson(recursive), RangeError);
  });
});

test("a function's name that cannot be had ends the description without recursing", async (t) => {
  const with_name = (name_descriptor) => {
    const fn = function () {};
    Object.defineProperty(fn, 'name', name_descriptor);
    return fn;
  };
  const unconvertible = {
    code: 'StringExpected',
    message: 'Get function name failed',
  };
  await t.test('a name getter that answers the function itself', () => {
    const fn = function () {};
    Object.defineProperty(fn, 'name', { get: () => fn });
    assert.throws(() => parseJson(fn), unconvertible);
  });
  await t.test('a name that is not a string', () => {
    assert.throws(() => parseJson(with_name({ value: 42 })), unconvertible);
    assert.throws(() => parseJson(with_name({ value: { toString: () => 'x' } })), unconvertible);
  });
  await t.test('a name getter that throws: its exception wins', () => {
    const thrown = new Error('no name today');
    assert.throws(() => parseJson(with_name({ get() { throw thrown; } })), (error) => error === thrown);
  });
});

test('a number setter names the type of a rejected value', async (t) => {
  const [message] = parseJson('{"a": "b"}');
  const cases = [
    [undefined, 'Undefined'],
    [null, 'Null'],
    [true, 'Boolean'],
    ['3', 'String'],
    [Symbol('s'), 'Symbol'],
    [{}, 'Object'],
    [[1], 'Object'],
    [() => 1, 'Function'],
    [1n, 'Unknown'],
  ];
  for (const [value, type] of cases) {
    await t.test(type, () => {
      assert.throws(
        () => {
          message.col = value;
        },
        { code: 'NumberExpected', message: `Failed to convert napi value ${type} into native unsigned 32-bit integer` },
      );
      assert.equal(message.col, 7);
    });
  }
});

// A description longer than 256 characters (UTF-16 units) is cut there, never between the
// halves of a surrogate pair, and ends in an ellipsis; a shorter one is whole.
function bounded(description) {
  if (description.length <= 256) return description;
  const splits_pair = /[\ud800-\udbff]/.test(description[255]) && /[\udc00-\udfff]/.test(description[256]);
  return `${description.slice(0, splits_pair ? 255 : 256)}…`;
}

test('a long description is cut at 256 characters, the text before the cut as JSON.stringify writes it', () => {
  const fill = (n) => 'x'.repeat(n);
  const to_json_counted = { toJSON: () => ({ made: fill(300) }) };
  const cases = [
    ['exactly 256 characters', { s: fill(256 - 'Object {"s":""}'.length) }],
    ['257 characters', { s: fill(257 - 'Object {"s":""}'.length) }],
    ['a long string member', { s: fill(10_000) }],
    ['a long key', { [fill(1000)]: 1 }],
    ['escapes across the cut', { s: '\n\u0001"\\'.repeat(200) }],
    ['a surrogate pair at the cut', { s: `${fill(235)}${'😀'.repeat(40)}` }],
    ['a pair right after the cut', { s: `${fill(236)}${'😀'.repeat(40)}` }],
    ['lone surrogates, escaped', { s: '\ud800'.repeat(100) }],
    ['many members', Object.fromEntries(Array.from({ length: 500 }, (_, i) => [`k${i}`, i]))],
    ['members that are left out or null', { u: undefined, f() {}, s: Symbol('s'), a: [undefined, () => 1, NaN, -0, 1e21], z: fill(300) }],
    ['nested arrays and objects', Array.from({ length: 60 }, (_, i) => ({ i, a: [[i], {}], e: [] }))],
    ['deep nesting, closed only at the end', JSON.parse(`${'['.repeat(300)}${']'.repeat(300)}`)],
    ['holes of a long sparse array', new Array(100_000)],
    ['boxed primitives', [new Number(1.5), new String('s'), new Boolean(false), Object(fill(300))]],
    ['toJSON results', [to_json_counted, new Date(0), { toJSON: () => undefined }, fill(300)]],
    ['typed arrays inside', { bytes: new Uint8Array(100_000), floats: new Float64Array(3) }],
    ['a short typed array with its own properties', Object.assign(new Int16Array(3), { extra: fill(300) })],
    // The third element has the same description, and JSON.stringify takes seconds for the second.
    ['a typed array given itself', new Float64Array(8 << 20), new Float64Array(300)],
    ['a Buffer given itself', Buffer.alloc(64 << 20, 7), Buffer.alloc(300, 7)],
    ['a Buffer inside', { b: Buffer.from(fill(300)) }],
    ['maps and sets', [new Map([[1, 2]]), new Set([1]), fill(300)]],
  ];
  if (typeof JSON.rawJSON === 'function') cases.push(['raw JSON', [JSON.rawJSON(`"${fill(400)}"`)]]);
  const [message] = parseJson('{"a": "b"}');
  for (const [label, value, same = value] of cases) {
    const expected = string_failure(bounded(`Object ${JSON.stringify(same)}`));
    // A Uint8Array is text to parseJson, so every value is also assigned to a Message.
    if (!(value instanceof Uint8Array)) assert.throws(() => parseJson(value), expected, label);
    assert.throws(() => { message.value = value; }, expected, label);
  }
});

test('describing a huge value does work bounded by the description', async (t) => {
  await t.test('an object of 100,000 getters is read only as far as its description shows', () => {
    let reads = 0;
    const object = {};
    for (let i = 0; i < 100_000; i++) {
      Object.defineProperty(object, `key${i}`, { enumerable: true, get: () => { reads += 1; return 'value'; } });
    }
    let caught;
    try {
      parseJson(object);
    } catch (error) {
      caught = error;
    }
    // Each member takes at least 15 characters, so about 17 fit before the cut.
    assert.ok(reads > 0 && reads <= 20, `${reads} getters were read`);
    reads = 0;
    assert.deepEqual({ code: caught.code, message: caught.message }, string_failure(bounded(`Object ${JSON.stringify(object)}`)));
  });
  await t.test('huge typed arrays and Buffers, as arguments and as assigned values', () => {
    const [message] = parseJson('{"a": "b"}');
    const cut = { code: 'StringExpected', message: /^Failed to convert JavaScript value `Object \{"(0|type)":.{240,}…` into/ };
    for (const value of [new Float64Array(8 << 20), new Uint16Array(64 << 20), Buffer.alloc(256 << 20)]) {
      if (!(value instanceof Uint8Array)) assert.throws(() => parseJson(value), cut);
      assert.throws(() => { message.value = value; }, cut);
    }
    // Inside an array, where JSON.stringify meets a typed array itself (a Buffer's toJSON would
    // copy every byte before the description can stop it).
    assert.throws(() => { message.key = [new Float32Array(64 << 20)]; }, { message: /^Failed to convert JavaScript value `Object \[\{"0":0,.*…` into/ });
    assert.deepEqual([message.key, message.value], ['a', 'b']);
  });
  await t.test("a function's long name", () => {
    for (const length of [241, 242, 243, 1_000_000]) {
      const fn = function () {};
      Object.defineProperty(fn, 'name', { value: 'n'.repeat(length) });
      assert.throws(() => parseJson(fn), string_failure(bounded(`function ${fn.name}(..) `)), String(length));
    }
  });
});

test('a file failure carries what Node file errors carry: errno, syscall and path of the failed call', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-errors-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const system_call = (message, errno, syscall, given) => ({ code: 'GenericFailure', message, errno, syscall, path: given });
  const failure_of = (given) => {
    try {
      parseJsonFile(given);
    } catch (error) {
      return error;
    }
    assert.fail(`${given} was read`);
  };

  await t.test('each failing call, the path exactly as given', () => {
    const relative = path.relative(process.cwd(), path.join(dir, 'missing.json'));
    const { missing, directory } = os_errors;
    const cases = [
      [path.join(dir, 'missing.json'), missing.message, missing.errno, missing.syscall],
      [relative, missing.message, missing.errno, missing.syscall],
      [dir, directory.message, directory.errno, directory.syscall],
      [`${dir}/`, directory.message, directory.errno, directory.syscall],
    ];
    for (const [given, message, errno, syscall] of cases) {
      const error = failure_of(given);
      assert.deepEqual({ ...error, message: error.message }, system_call(message, errno, syscall, given), given);
    }
  });

  await t.test('permission denied', {
    skip: process.platform === 'win32' && 'a file mode does not deny reading on Windows; its access lists would',
  }, (st) => {
    // Root reads any file whatever its mode, but not a sysctl that is write-only.
    let refused = path.join(dir, 'locked.json');
    fs.writeFileSync(refused, '{}', { mode: 0 });
    if (process.getuid?.() === 0) refused = '/proc/sys/vm/compact_memory';
    if (!fs.existsSync(refused)) return st.skip('no file here that root may not read');
    assert.throws(() => parseJsonFile(refused), system_call('Permission denied (os error 13)', 13, 'open', refused));
  });

  await t.test('what the module itself refuses has no system call', () => {
    const not_utf8 = path.join(dir, 'latin1.json');
    fs.writeFileSync(not_utf8, Buffer.from([0x7b, 0x22, 0x61, 0x22, 0x3a, 0x22, 0xe9, 0x22, 0x7d]));
    for (const [given, message] of [
      [not_utf8, 'stream did not contain valid UTF-8'],
      [`${not_utf8}\u0000`, 'file name contained an unexpected NUL byte'],
    ]) {
      const error = failure_of(given);
      assert.deepEqual({ ...error, message: error.message }, { code: 'GenericFailure', message });
    }
  });
});
