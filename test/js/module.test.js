'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root, addon_path, run_node } = require('./helpers/addons');
const korvath = require(root);
const { Message, parseJson } = korvath;

test('the addon and the package export parseJson, parseJsonFile, Message and the reader, in that order', () => {
  for (const exports of [require(addon_path), korvath]) {
    assert.deepEqual(Object.keys(exports), [
      'parseJson',
      'parseJsonFile',
      'Message',
      'readCatalogue',
      'readCatalogueFile',
      'CatalogueEntry',
    ]);
    assert.equal(exports.parseJson.name, 'parseJson');
    assert.equal(exports.parseJsonFile.name, 'parseJsonFile');
    assert.equal(typeof exports.Message, 'function');
    assert.equal(exports.Message.name, 'Message');
  }
});

test('Message cannot be constructed from JavaScript', () => {
  class Sub extends Message {}
  const attempts = {
    'new Message()': () => new Message(),
    'new Message(args)': () => new Message('a', 'b', 1, 7),
    'new Sub()': () => new Sub(),
    'Reflect.construct': () => Reflect.construct(Message, [], Sub),
    'called without new': () => Message(),
  };
  for (const [name, attempt] of Object.entries(attempts)) {
    assert.throws(attempt, (error) => {
      assert.ok(error instanceof Error, name);
      assert.equal(error.message, 'Class contains no `constructor`, can not new it!', name);
      assert.ok(!('code' in error), `${name}: a plain Error has no code`);
      return true;
    });
  }
  // Refusing JavaScript construction must not break the module's own.
  assert.ok(parseJson('{"a": "b"}')[0] instanceof Message);
});

test('util.inspect shows the four fields with the class name', () => {
  const [message] = parseJson('{"a": "b"}');
  assert.equal(util.inspect(message), "Message { key: 'a', value: 'b', line: 1, col: 7 }");
  assert.equal(util.inspect([message]), "[ Message { key: 'a', value: 'b', line: 1, col: 7 } ]");
  // Beyond the depth limit it collapses like any other object.
  assert.equal(util.inspect({ a: { b: { c: message } } }), '{ a: { b: { c: [Message] } } }');
  // An object that only inherits from the prototype has no record: shown plainly, no throw.
  assert.equal(util.inspect(Object.create(Message.prototype)), 'Message {}');
  // Options reach the fields.
  assert.equal(util.inspect(message, { colors: true }).includes("\x1b[32m'a'\x1b[39m"), true);
  // Long values break over lines, indented under the class name.
  const [long] = parseJson(`{"k": "${'x'.repeat(90)}"}`);
  assert.equal(util.inspect(long), `Message {\n  key: 'k',\n  value: '${'x'.repeat(90)}',\n  line: 1,\n  col: 7\n}`);
});

test('console.log prints the parsed array readably', () => {
  const result = run_node(`console.log(require(root).parseJson('{"a": "b"}'))`);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, "[ Message { key: 'a', value: 'b', line: 1, col: 7 } ]\n");
});

test('loading the package before the addon is built says to run npm install', (t) => {
  const unbuilt = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-unbuilt-'));
  t.after(() => fs.rmSync(unbuilt, { recursive: true, force: true }));
  fs.copyFileSync(path.join(root, 'index.js'), path.join(unbuilt, 'index.js'));
  assert.throws(() => require(unbuilt), (error) => {
    assert.match(error.message, /not built/);
    assert.match(error.message, /run `npm install`/);
    return true;
  });
});

test('a second load of the addon on one thread takes over the class of the first', () => {
  const result = run_node(`
    const path = require('node:path');
    const file = path.join(root, 'build', 'release', 'korvath.node');
    const first = require(file);
    const before = first.parseJson('{"a": "b"}')[0];
    delete require.cache[file];
    const second = require(file);
    const after = first.parseJson('{"a": "b"}')[0];
    const key = (loaded, message) => Object.getOwnPropertyDescriptor(loaded.Message.prototype, 'key').get.call(message);
    console.log(JSON.stringify({
      distinct: first.Message !== second.Message,
      before: [before instanceof first.Message, before instanceof second.Message],
      after: [after instanceof first.Message, after instanceof second.Message],
      crossed: [key(first, after), key(second, before)],
    }));
  `);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), {
    distinct: true,
    before: [true, false],
    // Both loads now make instances of the second class, and either class reads either's instances.
    after: [false, true],
    crossed: ['a', 'a'],
  });
});

test('a failed second load of the addon leaves the first one working', async (t) => {
  // Exports objects that refuse every export, or only the class.
  for (const refused of ['every export', 'Message']) {
    await t.test(refused, () => {
      const result = run_node(`
        const path = require('node:path');
        const file = path.join(root, 'build', 'release', 'korvath.node');
        const first = require(file);
        const exports = new Proxy({}, {
          set(target, name, value) {
            if (${JSON.stringify(refused)} === 'Message' && name !== 'Message') return Reflect.set(target, name, value);
            throw new Error('refused ' + String(name));
          },
        });
        let thrown;
        try {
          process.dlopen({ exports }, file);
        } catch (error) {
          thrown = error.message;
        }
        const [message] = first.parseJson('{"a": "b"}');
        console.log(JSON.stringify({ thrown, instance: message instanceof first.Message, key: message.key }));
      `);
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(JSON.parse(result.stdout), {
        thrown: refused === 'Message' ? 'refused Message' : 'refused parseJson',
        instance: true,
        key: 'a',
      });
    });
  }
});
