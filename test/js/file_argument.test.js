'use strict';
// parseJsonFile takes a path as fs.readFileSync takes one: a string, a Buffer or Uint8Array of
// the path's bytes, or a file: URL (permission.test.js: what it may read).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { root } = require('./helpers/addons');
const { parseJsonFile } = require(root);

const rows = (array) => array.map((m) => [m.key, m.value, m.line, m.col]);

test('a path given as bytes or as a file: URL names the file that fs reads', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-path-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // Characters that a URL must encode, one that looks encoded, and non-ASCII ones ('?' is not
  // allowed in a Windows file name).
  const name = process.platform === 'win32' ? 'a b#%41%2f é😀.json' : 'a b#?%41%2f é😀.json';
  const file = path.join(dir, name);
  fs.writeFileSync(file, '{"here": "yes"}');
  // A name that is not UTF-8 at all, which only bytes can give (Windows names are UTF-16, so
  // such bytes name no file there).
  const raw_name = Buffer.concat([Buffer.from(`${dir}/raw-`), Buffer.from([0xff, 0xfe]), Buffer.from('.json')]);
  const raw_names = process.platform !== 'win32';
  if (raw_names) fs.writeFileSync(raw_name, '{"raw": "bytes"}');

  const url = pathToFileURL(file);
  const same_file = [
    ['a string', file],
    ['a Buffer', Buffer.from(file)],
    ['a Uint8Array', new Uint8Array(Buffer.from(file))],
    ['a file: URL', url],
    ['a file: URL on localhost', new URL(url.href.replace('file://', 'file://localhost'))],
  ];
  // Node 20's fs and later take an object that looks like a URL; Node 18's takes URL instances only.
  const url_like = { href: url.href, protocol: 'file:', hostname: '', pathname: url.pathname };
  if (Number(process.versions.node.split('.')[0]) >= 20) same_file.push(['an object that fs takes for a URL', url_like]);
  for (const [label, given] of same_file) {
    assert.deepEqual(fs.readFileSync(given, 'utf8'), '{"here": "yes"}', `fs: ${label}`);
    assert.deepEqual(rows(parseJsonFile(given)), [['here', 'yes', 1, 10]], label);
  }
  if (raw_names) assert.deepEqual(rows(parseJsonFile(raw_name)), [['raw', 'bytes', 1, 9]]);

  await t.test('what fs refuses as a path stays a value that is not a string', () => {
    const refused = [
      new URL('https://example.invalid/x.json'),
      // A host names a UNC share on Windows, which fs then tries to open.
      ...(process.platform === 'win32' ? [] : [new URL(`file://elsewhere${url.pathname}`)]),
      new URL(`file://${path.dirname(url.pathname)}%2f${path.basename(url.pathname)}`),
      new URL('file:///tmp/%E9'), // does not decode to UTF-8
      { href: url.href, protocol: 'file:', hostname: '', pathname: url.pathname, auth: 'user' },
      { pathname: url.pathname },
      new Uint16Array(Buffer.from(file)),
      Buffer.from(file).buffer,
    ];
    for (const value of refused) {
      assert.throws(() => fs.readFileSync(value), String(value));
      assert.throws(() => parseJsonFile(value), { code: 'StringExpected' }, String(value));
    }
  });

  await t.test('a NUL anywhere in the path is refused', () => {
    const nul = { code: 'GenericFailure', message: 'file name contained an unexpected NUL byte' };
    assert.throws(() => parseJsonFile(Buffer.from(`${file}\0`)), nul);
    assert.throws(() => parseJsonFile(new URL(`${url.href}%00`)), nul);
  });

  await t.test('what a URL-like object throws reaches the caller', () => {
    const thrown = new Error('no href');
    assert.throws(() => parseJsonFile({ get href() { throw thrown; } }), (error) => error === thrown);
  });
});
