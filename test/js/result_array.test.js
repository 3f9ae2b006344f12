'use strict';
// The result array's elements are its own data properties, as JSON.parse makes them: no
// accessor or value at an index of Array.prototype or Object.prototype sees, takes or hides an
// entry, and nothing a script patches before or during a parse (built-ins, the class's
// prototype chain, stack traces) can divert a batch of instances. Where a patched built-in
// could still reach a batch, the parse throws instead of answering a short or padded array.
// Indices on both sides of 64 are used, where instances are stored in separate batches.
const test = require('node:test');
const assert = require('node:assert/strict');

const { root, run_node } = require('./helpers/addons');
const { parseJson, Message } = require(root);

const catalogue = (n, prefix = 'k') => `{${Array.from({ length: n }, (_, i) => `"${prefix}${i}": "v${i}"`).join(', ')}}`;

// Asserts that `array` holds exactly the n entries of catalogue(n, prefix), as own elements.
function assert_whole(array, n, prefix = 'k') {
  assert.equal(Object.getPrototypeOf(array), Array.prototype);
  assert.ok(Array.isArray(array));
  assert.equal(array.length, n);
  for (let i = 0; i < n; i++) {
    const own = Object.getOwnPropertyDescriptor(array, i);
    assert.ok(own && 'value' in own && own.writable && own.enumerable && own.configurable, `${prefix}${i}: own data property`);
    assert.ok(own.value instanceof Message);
    assert.equal(own.value.key, `${prefix}${i}`);
  }
}

// Runs `parse` while `target` has `descriptor` at `index`, removed again before any other code
// (the test runner's included) can meet it.
function with_index(target, index, descriptor, parse) {
  Object.defineProperty(target, index, { configurable: true, ...descriptor });
  try {
    return parse();
  } finally {
    delete target[index];
  }
}

test('no accessor or value at a prototype index sees, takes or hides an entry', () => {
  let calls = 0;
  let inner = null;
  const descriptors = {
    'a setter': { set() { calls++; } },
    'a getter only': { get() { calls++; return 'taken'; } },
    'a setter that throws': { set() { calls++; throw new Error('refused'); } },
    'a setter that parses again': { set() { calls++; inner = parseJson(catalogue(300, 'in')); } },
    'a read-only value': { value: 'fixed', writable: false },
  };
  for (const target of [Array.prototype, Object.prototype]) {
    for (const [label, descriptor] of Object.entries(descriptors)) {
      for (const [entries, index] of [[3, 1], [150, 0], [150, 63], [150, 64], [150, 149]]) {
        const text = catalogue(entries); // before the accessor is there: building it reads indices
        const array = with_index(target, index, descriptor, () => parseJson(text));
        assert_whole(array, entries);
        assert.equal(calls, 0, `${label} at ${target === Array.prototype ? 'Array' : 'Object'}.prototype[${index}]`);
        assert.equal(inner, null);
      }
    }
  }
});

test('two loads of the module on one thread each fill their arrays, in turns', () => {
  // A second require of the addon file makes a second environment on the same thread.
  const result = run_node(`
    const path = require('node:path');
    const file = path.join(root, 'build', 'release', 'korvath.node');
    const first = require(file);
    delete require.cache[file];
    const second = require(file);
    const text = '{' + Array.from({ length: 1500 }, (_, i) => '"k' + i + '": "v' + i + '"').join(', ') + '}';
    for (let round = 0; round < 3; round++) {
      for (const loaded of [first, second]) {
        const array = loaded.parseJson(text);
        if (array.length !== 1500 || Object.keys(array).length !== 1500 || array[1499].key !== 'k1499') process.exit(1);
      }
    }
  `);
  assert.equal(result.status, 0, result.stderr);
});

// The checks run in a fresh process, where the patches come before the module's first parse
// (which compiles its batch script) and stay in place for every parse after it.
const check_whole = `
  const whole = (array, n) => Object.getPrototypeOf(array) === Array.prototype && array.length === n &&
    array.every((m, i) => Object.hasOwn(array, i) && m instanceof Message && m.key === 'k' + i &&
      m.value === 'v' + i + '\\n' && m.line === 1 && Reflect.ownKeys(m).length === 0);
  const text = '{' + Array.from({ length: 150 }, (_, i) => '"k' + i + '": "v' + i + '\\\\n"').join(', ') + '}';
`;

test('every instance is whole whatever Reflect.apply was made to answer', () => {
  for (const [label, body] of Object.entries({
    'nothing': 'original(target, receiver, list); return undefined;',
    '1000': 'original(target, receiver, list); return 1000;',
  })) {
    const result = run_node(`
      const original = Reflect.apply;
      Reflect.apply = function (target, receiver, list) { ${body} };
      const { parseJson, Message } = require(root);
      ${check_whole}
      for (let round = 0; round < 2; round++) {
        const array = parseJson(text);
        if (!whole(array, 150)) { console.log('round ' + round + ': ' + array.length + ' elements'); process.exit(1); }
      }
    `);
    assert.equal(result.status, 0, `${label}: ${result.stdout}${result.stderr}`);
  }
});

test('a Proxy in the chain of Message.prototype, grabbing functions from stack traces, reaches no batch', () => {
  const result = run_node(`
    const { parseJson, Message } = require(root);
    ${check_whole}
    // Every trap takes the functions of the frames it runs in and calls them while a batch
    // would be waiting, with an array of the caller's own.
    const stolen = [];
    let traps = 0;
    Error.prepareStackTrace = (error, frames) => frames.map((frame) => frame.getFunction());
    const grab = () => {
      traps++;
      for (const fn of new Error().stack) if (typeof fn === 'function' && !stolen.includes(fn)) stolen.push(fn);
      const mine = [];
      for (const fn of stolen) { try { fn(mine, 0, Message, 150, undefined); } catch {} }
      if (mine.length !== 0) { console.log('the caller\\'s array got ' + mine.length + ' entries'); process.exit(3); }
    };
    const handler = {};
    for (const trap of ['get', 'set', 'has', 'defineProperty', 'getOwnPropertyDescriptor', 'deleteProperty'])
      handler[trap] = (...args) => { grab(); return Reflect[trap](...args); };
    Object.setPrototypeOf(Message.prototype, new Proxy(Object.create(Object.prototype), handler));
    for (let round = 0; round < 3; round++) {
      const array = parseJson(text);
      if (!whole(array, 150)) { console.log('round ' + round + ': ' + array.length + ' elements'); process.exit(1); }
    }
    if (traps !== 0) { console.log(traps + ' traps ran during the parses'); process.exit(2); }
  `);
  assert.equal(result.status, 0, `${result.stdout}${result.stderr}`);
});

test('a replaced Object.setPrototypeOf that would let a batch be diverted makes the parse throw', () => {
  for (const [label, body] of Object.entries({
    'does nothing': 'return array;',
    'pads the array': 'original(array, prototype); if (prototype === null) array[1000] = 0; return array;',
  })) {
    const result = run_node(`
      const original = Object.setPrototypeOf;
      Object.setPrototypeOf = function (array, prototype) { ${body} };
      const { parseJson } = require(root);
      for (const n of [3, 150]) {
        const text = '{' + Array.from({ length: n }, (_, i) => '"k' + i + '": "v"').join(', ') + '}';
        try {
          const array = parseJson(text);
          console.log(n + ': answered ' + array.length + ' elements');
          process.exit(1);
        } catch (error) {
          if (error.code !== 'GenericFailure' || !/^Failed to store the Message instances: /.test(error.message)) throw error;
        }
      }
      // A catalogue without entries never stores a batch.
      if (parseJson('{}').length !== 0) process.exit(2);
    `);
    assert.equal(result.status, 0, `${label}: ${result.stdout}${result.stderr}`);
  }
});
