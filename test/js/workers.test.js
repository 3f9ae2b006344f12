'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');

const { root, run_node } = require('./helpers/addons');
const { Message, parseJson } = require(root);

const catalogue = `{\n${Array.from({ length: 3000 }, (_, i) => `  "k${i}": "v\\u00e9${i}"`).join(',\n')}\n}`;
const rows = (messages) => messages.map((m) => [m.key, m.value, m.line, m.col]);

// Each worker loads the module, parses a few times and answers its rows and whether every
// instance belongs to its own thread's Message class.
const worker_source = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { parseJson, Message } = require(workerData.root);
  let messages;
  for (let round = 0; round < 10; round += 1) messages = parseJson(workerData.text);
  parentPort.postMessage({
    own_class: messages.every((m) => m instanceof Message),
    rows: messages.map((m) => [m.key, m.value, m.line, m.col]),
  });
`;

function run_worker(text) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(worker_source, { eval: true, workerData: { root, text } });
    let answer;
    worker.once('message', (message) => { answer = message; });
    worker.once('error', reject);
    worker.once('exit', (code) => (code === 0 ? resolve(answer) : reject(new Error(`worker exited with ${code}`))));
  });
}

test('workers load the module and parse at the same time as the main thread', async () => {
  const expected = rows(parseJson(catalogue));
  assert.equal(expected.length, 3000);
  const workers = Promise.all([run_worker(catalogue), run_worker(catalogue), run_worker(catalogue)]);
  // Keep the main thread's instances busy while the workers run.
  for (let round = 0; round < 10; round += 1) {
    const messages = parseJson(catalogue);
    assert.ok(messages.every((m) => m instanceof Message));
    assert.deepEqual(rows(messages), expected);
  }
  for (const answer of await workers) {
    assert.ok(answer.own_class, 'a worker instance is an instance of that worker\'s Message');
    assert.deepEqual(answer.rows, expected);
  }
});

test('a process in which only workers load the module exits cleanly', () => {
  // Six workers enter the module at the same moment (a barrier releases them together), then,
  // after all of them are gone, one more loads it again. The main thread never loads it.
  const result = run_node(`
    const { Worker } = require('node:worker_threads');
    const source = \`
      const { parentPort, workerData } = require('node:worker_threads');
      const { barrier, count } = workerData;
      Atomics.add(barrier, 0, 1);
      Atomics.notify(barrier, 0);
      for (let seen; (seen = Atomics.load(barrier, 0)) < count;) Atomics.wait(barrier, 0, seen);
      const { parseJson, Message } = require(workerData.root);
      const [m] = parseJson('{"a": "b"}');
      parentPort.postMessage(m instanceof Message ? [m.key, m.value, m.line, m.col].join(' ') : 'not a Message');
    \`;
    const start = (count) => {
      const barrier = new Int32Array(new SharedArrayBuffer(4));
      return Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
        const worker = new Worker(source, { eval: true, workerData: { root, barrier, count } });
        let answer;
        worker.once('message', (message) => { answer = message; });
        worker.once('error', reject);
        worker.once('exit', () => resolve(answer));
      })));
    };
    (async () => {
      const together = await start(6);
      const again = await start(1);
      console.log(JSON.stringify({ together, again }));
    })();
  `);
  assert.equal(result.signal, null, `killed by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stderr, '');
  assert.deepEqual(JSON.parse(result.stdout), { together: Array(6).fill('a b 1 7'), again: ['a b 1 7'] });
});
