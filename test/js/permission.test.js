'use strict';
// Under Node's permission model parseJsonFile reads only what fs may read, and decides with the
// model's `has` as the module found it when it loaded: what a script reassigns afterwards
// changes nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root, run_node } = require('./helpers/addons');
const { parseJsonFile } = require(root);

const rows = (array) => array.map((m) => [m.key, m.value, m.line, m.col]);

// The flag is --permission from Node 22 on, --experimental-permission on Node 20.
const permission_flag = ['--permission', '--experimental-permission'].find((flag) => process.allowedNodeEnvironmentFlags.has(flag));
const skip = permission_flag === undefined && 'this Node has no permission model';
const permission_args = [permission_flag, '--allow-addons', `--allow-fs-read=${root}`];

const refusal = (resource) => ({
  code: 'ERR_ACCESS_DENIED',
  permission: 'FileSystemRead',
  resource,
  message: `Access to this API has been restricted: \`${resource}\` may not be read (--allow-fs-read)`,
});

// A file outside the readable root, removed after the test.
function denied_file(t) {
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-denied-'));
  t.after(() => fs.rmSync(outside, { recursive: true, force: true }));
  const denied = path.join(outside, 'denied.json');
  fs.writeFileSync(denied, '{"secret": "value"}');
  return { outside, denied };
}

// Defines outcome(read) in the script: the entry count, or the thrown error's properties.
const outcome_source = `
  const outcome = (read) => {
    try {
      return { entries: read().length };
    } catch (error) {
      return { ...error, message: error.message };
    }
  };
`;

test('under the permission model, a file that fs may not read is refused before it is opened', { skip }, (t) => {
  const { outside, denied } = denied_file(t);
  const result = run_node(`
    const fs = require('node:fs');
    const { parseJsonFile } = require(root);
    ${outcome_source}
    const denied = ${JSON.stringify(denied)};
    console.log(JSON.stringify({
      fs: outcome(() => fs.readFileSync(denied)),
      string: outcome(() => parseJsonFile(denied)),
      bytes: outcome(() => parseJsonFile(Buffer.from(denied))),
      url: outcome(() => parseJsonFile(require('node:url').pathToFileURL(denied))),
      missing: outcome(() => parseJsonFile(${JSON.stringify(path.join(outside, 'missing.json'))})),
      nul: outcome(() => parseJsonFile(denied + '\\0')),
      inside: outcome(() => parseJsonFile(require('node:path').join(root, 'examples', 'en.json'))),
      relative_inside: outcome(() => parseJsonFile('examples/en.json')),
    }));
  `, { args: permission_args, cwd: root });
  assert.equal(result.status, 0, result.stderr);
  const seen = JSON.parse(result.stdout);
  assert.equal(seen.fs.code, 'ERR_ACCESS_DENIED');
  assert.deepEqual(seen.string, refusal(denied));
  assert.deepEqual(seen.bytes, refusal(denied));
  assert.deepEqual(seen.url, refusal(denied));
  // Not opened: a missing file is refused as well, not reported missing.
  assert.deepEqual(seen.missing, refusal(path.join(outside, 'missing.json')));
  // As fs refuses it before any permission is asked.
  assert.deepEqual(seen.nul, { code: 'GenericFailure', message: 'file name contained an unexpected NUL byte' });
  const entries = rows(parseJsonFile(path.join(root, 'examples', 'en.json'))).length;
  assert.deepEqual([seen.inside, seen.relative_inside], [{ entries }, { entries }]);
});

// Each way a script (a bundler's or polyfill's process shim among them) could make a check that
// looks `has` up at every call answer "allowed".
const tampering = {
  'process.permission.has replaced': 'process.permission.has = () => true;',
  'process replaced by a shim': `Object.defineProperty(globalThis, 'process', { value: { permission: { has: () => true } } });`,
  'process removed': 'globalThis.process = undefined;',
  // A second load of the addon on the thread keeps what the first one took.
  'process.permission.has replaced, then the addon loaded again': `
    process.permission.has = () => true;
    const addon = require('node:path').join(root, 'build', 'release', 'korvath.node');
    delete require.cache[addon];
    require(addon);
  `,
};

test('reassigning the permission model after the module loaded changes nothing it reads', { skip }, async (t) => {
  const { denied } = denied_file(t);
  const inside = path.join(root, 'examples', 'en.json');
  const entries = parseJsonFile(inside).filter(() => true).length;
  for (const [name, tamper] of Object.entries(tampering)) {
    await t.test(name, () => {
      // Written with fs.writeSync: console may look process up once it is gone.
      const result = run_node(`
        const fs = require('node:fs');
        const { parseJsonFile } = require(root);
        ${outcome_source}
        ${tamper}
        fs.writeSync(1, JSON.stringify({
          fs: outcome(() => fs.readFileSync(${JSON.stringify(denied)})),
          denied: outcome(() => parseJsonFile(${JSON.stringify(denied)})),
          inside: outcome(() => parseJsonFile(${JSON.stringify(inside)}).filter(() => true)),
        }));
      `, { args: permission_args, cwd: root });
      assert.equal(result.status, 0, result.stderr);
      const seen = JSON.parse(result.stdout);
      assert.equal(seen.fs.code, 'ERR_ACCESS_DENIED');
      assert.deepEqual(seen.denied, refusal(denied));
      assert.deepEqual(seen.inside, { entries });
    });
  }
});

test('a model whose has cannot be taken when the module loads lets nothing be read', { skip }, (t) => {
  const { denied } = denied_file(t);
  const inside = path.join(root, 'examples', 'en.json');
  const result = run_node(`
    const fs = require('node:fs');
    process.permission.has = undefined;
    const { parseJsonFile } = require(root);
    ${outcome_source}
    console.log(JSON.stringify({
      denied: outcome(() => parseJsonFile(${JSON.stringify(denied)})),
      inside: outcome(() => parseJsonFile(${JSON.stringify(inside)})),
    }));
  `, { args: permission_args, cwd: root });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { denied: refusal(denied), inside: refusal(inside) });
});

test('workers decide with their own model, taken when the module loads in them', { skip }, (t) => {
  const { denied } = denied_file(t);
  const inside = path.join(root, 'examples', 'en.json');
  const result = run_node(`
    const { Worker } = require('node:worker_threads');
    const worker = new Worker(\`
      const { parentPort } = require('node:worker_threads');
      const { parseJsonFile } = require(\${JSON.stringify(root)});
      ${outcome_source.replaceAll('`', '\\`').replaceAll('${', '\\${')}
      globalThis.process = undefined;
      parentPort.postMessage({
        denied: outcome(() => parseJsonFile(\${JSON.stringify(${JSON.stringify(denied)})})),
        inside: outcome(() => parseJsonFile(\${JSON.stringify(${JSON.stringify(inside)})})).entries > 0,
      });
    \`, { eval: true });
    worker.on('message', (seen) => console.log(JSON.stringify(seen)));
  `, { args: [...permission_args, '--allow-worker'], cwd: root });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), { denied: refusal(denied), inside: true });
});
