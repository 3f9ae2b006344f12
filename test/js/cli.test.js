'use strict';
// The korvath command as a user meets it: the real binary in a child process over the
// catalogues in test/fixtures/cli, judged by its stdout, stderr and exit status.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const bin = path.resolve(__dirname, '../../bin/korvath.js');
const fixtures = path.resolve(__dirname, '../fixtures/cli');
const { version } = require('../../package.json');

function korvath(args) {
  const result = spawnSync(process.execPath, [bin, ...args], { cwd: fixtures, encoding: 'utf8' });
  return { stdout: result.stdout, stderr: result.stderr, status: result.status };
}

const lines = (...texts) => texts.map((text) => `${text}\n`).join('');

// Columns are bytes: "café" takes five, so its value's quote stands at byte 12, character 11.
const basic_listing = lines(
  'basic.json:2:15: greeting = Hello',
  'basic.json:3:12: café = crème brûlée',
  'basic.json:4:12: multi = one\\ntwo\\tthree\\u001b[0m\\u2028end',
  'basic.json:5:11: path = C:\\\\dir\\\\file',
  'basic.json:6:12: quote = say "hi"',
  'basic.json:8:7: raw\\nkey = v',
);

const os_errors = require('./helpers/os_errors');
const missing_file = `korvath: missing.json: ${os_errors.missing.message} [GenericFailure]\n`;
const invalid_utf8 = 'korvath: latin1.json: stream did not contain valid UTF-8 [GenericFailure]\n';
const directory = `korvath: .: ${os_errors.directory.message} [GenericFailure]\n`;

const cases = [
  { name: 'lists every entry, one line each, with byte columns and escapes',
    args: ['basic.json'], stdout: basic_listing },
  { name: 'lists the entries before the point where a malformed catalogue stops, as success',
    args: ['truncated.json'], stdout: lines('truncated.json:1:7: a = 1', 'truncated.json:1:17: b = 2') },
  { name: 'prints one key from every file that defines it',
    args: ['--key', 'greeting', 'basic.json', 'other.json'],
    stdout: lines('basic.json:2:15: greeting = Hello', 'other.json:1:14: greeting = Hi') },
  { name: 'takes several keys',
    args: ['--key', 'farewell', '--key', 'a', 'other.json', 'dupes.json'],
    stdout: lines('other.json:1:32: farewell = Bye', 'dupes.json:2:8: a = 1', 'dupes.json:4:8: a = 3', 'dupes.json:7:8: a = 6') },
  { name: 'fails with 1 on a key that no file defines',
    args: ['--key', 'greeting', '--key', 'nowhere', 'other.json'],
    stdout: lines('other.json:1:14: greeting = Hi'), stderr: 'korvath: no file defines the key nowhere\n', status: 1 },
  { name: 'reports each duplicated key with all its positions and fails with 1',
    args: ['--duplicates', 'other.json', 'dupes.json'],
    stdout: lines(
      'dupes.json:2:8: duplicate 1 of 3: a = 1',
      'dupes.json:4:8: duplicate 2 of 3: a = 3',
      'dupes.json:7:8: duplicate 3 of 3: a = 6',
      'dupes.json:3:8: duplicate 1 of 2: b = 2',
      'dupes.json:6:8: duplicate 2 of 2: b = 5',
    ),
    status: 1 },
  { name: 'passes a catalogue without duplicates',
    args: ['--duplicates', 'basic.json', 'other.json'], stdout: '' },
  { name: 'checks duplicates of the given key only',
    args: ['--duplicates', '--key', 'c', 'dupes.json'], stdout: '' },
  { name: 'counts entries per file',
    args: ['--count', 'basic.json', 'dupes.json', 'truncated.json'],
    stdout: lines('basic.json: 6', 'dupes.json: 6', 'truncated.json: 2') },
  { name: 'counts the definitions of a key',
    args: ['--count', '--json', '--key', 'b', 'dupes.json', 'other.json'],
    stdout: lines('{"file":"dupes.json","count":2}', '{"file":"other.json","count":0}') },
  { name: 'reports unreadable files with message and code, goes on, and fails with 2',
    args: ['missing.json', 'other.json', 'latin1.json', '.'],
    stdout: lines('other.json:1:14: greeting = Hi', 'other.json:1:32: farewell = Bye'),
    stderr: missing_file + invalid_utf8 + directory, status: 2 },
  { name: 'lets a bad file outweigh duplicates',
    args: ['--duplicates', 'dupes.json', 'missing.json'], stdout: /duplicate 1 of 3: a = 1\n/, stderr: missing_file, status: 2 },
  { name: 'lets a bad file outweigh a missing key',
    args: ['--key', 'nowhere', 'missing.json'], stderr: missing_file + 'korvath: no file defines the key nowhere\n', status: 2 },
  { name: 'prints help', args: ['--help'], stdout: /^Usage: korvath \[options\] FILE\.\.\.\n[^]*--duplicates/ },
  { name: 'prints the package version', args: ['--version'], stdout: `korvath ${version}\n` },
  { name: 'refuses an unknown option', args: ['--sort', 'basic.json'], stderr: /^korvath: .*'--sort'[^]*\nTry 'korvath --help'\.\n$/, status: 2 },
  { name: 'refuses --key without its value', args: ['--key'], stderr: /^korvath: .*'--key[^]*\nTry 'korvath --help'\.\n$/, status: 2 },
  { name: 'refuses a call without files', args: ['--json'], stderr: /^korvath: no catalogue file given\n/, status: 2 },
  { name: 'refuses --count with --duplicates', args: ['--count', '--duplicates', 'dupes.json'], stderr: /cannot be combined/, status: 2 },
];

test('korvath command line', async (t) => {
  for (const { name, args, stdout = '', stderr = '', status = 0 } of cases) {
    await t.test(`${name}: korvath ${args.join(' ')}`, () => {
      const result = korvath(args);
      const matches = (actual, expected) => (expected instanceof RegExp ? assert.match(actual, expected) : assert.equal(actual, expected));
      matches(result.stdout, stdout);
      matches(result.stderr, stderr);
      assert.equal(result.status, status);
    });
  }
});

test('--json prints one record per entry that gives back the exact key, value and position', () => {
  const result = korvath(['--json', 'basic.json', 'missing.json']);
  assert.equal(result.status, 2);
  assert.equal(result.stderr, missing_file);
  const records = result.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(records, [
    { file: 'basic.json', key: 'greeting', value: 'Hello', line: 2, col: 15 },
    { file: 'basic.json', key: 'café', value: 'crème brûlée', line: 3, col: 12 },
    { file: 'basic.json', key: 'multi', value: 'one\ntwo\tthree\u001b[0m\u2028end', line: 4, col: 12 },
    { file: 'basic.json', key: 'path', value: 'C:\\dir\\file', line: 5, col: 11 },
    { file: 'basic.json', key: 'quote', value: 'say "hi"', line: 6, col: 12 },
    { file: 'basic.json', key: 'raw\nkey', value: 'v', line: 8, col: 7 },
  ]);
});

test('--duplicates --json prints the records of every definition of a repeated key', () => {
  const result = korvath(['--duplicates', '--json', 'dupes.json']);
  assert.equal(result.status, 1);
  const positions = result.stdout.trimEnd().split('\n').map((line) => {
    const { key, value, line: at } = JSON.parse(line);
    return `${key}=${value}@${at}`;
  });
  assert.deepEqual(positions, ['a=1@2', 'a=3@4', 'a=6@7', 'b=2@3', 'b=5@6']);
});

test('stops quietly when the reader of its output goes away', {
  skip: process.env.KORVATH_EMULATED && 'the pipeline needs a shell that can start this node, which the emulation lacks',
}, () => {
  // Far more output than a pipe holds, so writes go on after head has exited.
  const files = Array(3000).fill('basic.json');
  const pipeline = '"$1" "$2" "${@:3}" | head -n 1; exit "${PIPESTATUS[0]}"';
  const result = spawnSync('bash', ['-c', pipeline, 'bash', process.execPath, bin, ...files], { cwd: fixtures, encoding: 'utf8' });
  assert.equal(result.stderr, '');
  assert.equal(result.stdout, 'basic.json:2:15: greeting = Hello\n');
  assert.equal(result.status, 0);
});
