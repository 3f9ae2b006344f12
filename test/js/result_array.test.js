'use strict';
// The result array is filled by ordinary assignments, index after index, so indexed
// properties of Array.prototype act on it as they act on any assignment: a setter there is
// called (and a throw from it reaches the caller as that very error), a read-only one makes
// the store a silent no-op. Indices on both sides of 1024 are used, where instances are
// stored in separate batches.
const test = require('node:test');
const assert = require('node:assert/strict');

const { root, run_node } = require('./helpers/addons');
const { parseJson, Message } = require(root);

const catalogue = (n) => `{${Array.from({ length: n }, (_, i) => `"k${i}": "v${i}"`).join(', ')}}`;

// Runs `parse` while Array.prototype has `descriptor` at `index`, removed again before any
// other code (the test runner's included) can meet it.
function with_prototype_index(index, descriptor, parse) {
  Object.defineProperty(Array.prototype, index, { configurable: true, ...descriptor });
  try {
    return parse();
  } finally {
    delete Array.prototype[index];
  }
}

test('a setter on Array.prototype receives the instance and leaves its index empty', () => {
  for (const [entries, index] of [[3, 1], [1500, 0], [1500, 1023], [1500, 1024], [1500, 1499]]) {
    // Not an array: pushing to one would meet the setter itself.
    const seen = new Map();
    const array = with_prototype_index(index, { set(value) { seen.set(this, value); } }, () => parseJson(catalogue(entries)));
    assert.equal(array.length, index === entries - 1 ? entries - 1 : entries, `${entries}/${index}`);
    assert.equal(Object.hasOwn(array, index), false);
    assert.equal(Object.keys(array).length, entries - 1);
    assert.equal(seen.size, 1);
    assert.ok(seen.get(array) instanceof Message);
    assert.equal(seen.get(array).key, `k${index}`);
    assert.equal(array[index + 1 === entries ? index - 1 : index + 1].key, `k${index + 1 === entries ? index - 1 : index + 1}`);
  }
});

test('a setter on Array.prototype that throws makes parseJson throw that very error', () => {
  for (const [entries, index] of [[3, 1], [1500, 1200]]) {
    const thrown = new Error('refused');
    let caught;
    with_prototype_index(index, { set() { throw thrown; } }, () => {
      try {
        parseJson(catalogue(entries));
      } catch (error) {
        caught = error;
      }
    });
    assert.equal(caught, thrown, `${entries}/${index}`);
  }
});

test('a read-only index of Array.prototype is skipped without an error', () => {
  let inherited;
  const array = with_prototype_index(1030, { value: 'fixed', writable: false }, () => {
    const result = parseJson(catalogue(1500));
    inherited = result[1030];
    return result;
  });
  assert.equal(inherited, 'fixed');
  assert.equal(array.length, 1500);
  assert.equal(Object.hasOwn(array, 1030), false);
  assert.equal(array[1031].key, 'k1031');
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

// Instances are made a batch at a time by a script that reaches its native half through
// Reflect.apply as it stood when the script was compiled (at the first parse). Whatever a
// replacement there does, every entry still becomes a whole instance, in order: the batch
// falls back to the host's construction for what the script did not hand over.
test('every instance is whole whatever Reflect.apply was made to do before the first parse', () => {
  const replacements = {
    'does nothing': 'return undefined;',
    'hands over the first three objects only': 'return original(target, receiver, [...list].slice(0, 3));',
    'keeps the callback and calls it later': 'kept = target; return undefined;',
  };
  for (const [label, body] of Object.entries(replacements)) {
    const result = run_node(`
      const original = Reflect.apply;
      let kept = null;
      Reflect.apply = function (target, receiver, list) { ${body} };
      const { parseJson, Message } = require(root);
      const text = '{' + Array.from({ length: 150 }, (_, i) => '"k' + i + '": "v' + i + '\\\\n"').join(', ') + '}';
      for (let round = 0; round < 2; round++) {
        const array = parseJson(text);
        const whole = array.length === 150 && array.every((m, i) => m instanceof Message && m.key === 'k' + i &&
          m.value === 'v' + i + '\\n' && m.line === 1 && Object.keys(m).length === 0);
        if (!whole) { console.log('round ' + round + ': ' + array.length + ' entries'); process.exit(1); }
      }
      // Called outside a batch, the callback wraps nothing.
      if (kept !== null) {
        const plain = {};
        if (kept(plain) !== undefined) process.exit(2);
        try { Object.getOwnPropertyDescriptor(Message.prototype, 'key').get.call(plain); process.exit(3); } catch {}
      }
    `);
    assert.equal(result.status, 0, `${label}: ${result.stdout}${result.stderr}`);
  }
});

// The setter runs inside the script that stores a batch, so the inner parse makes and stores
// its batches while the outer one is under way.
test('a setter that parses again in the middle of a batch leaves both results whole', () => {
  let inner = null;
  let parsing = false;
  const outer = with_prototype_index(5, {
    set() {
      if (parsing) return; // the inner parse meets the setter at its own index 5
      parsing = true;
      inner = parseJson(catalogue(300).replaceAll('"k', '"in'));
    },
  }, () => parseJson(catalogue(300)));
  for (const [array, prefix] of [[outer, 'k'], [inner, 'in']]) {
    assert.equal(array.length, 300, prefix);
    assert.equal(Object.hasOwn(array, 5), false, prefix);
    array.forEach((message, i) => assert.equal(message.key, `${prefix}${i}`));
  }
});
