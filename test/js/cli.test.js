'use strict';
// The korvath command as a user meets it: the real binary in a child process over the
// catalogues in test/fixtures/cli, judged by its stdout, stderr and exit status.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const bin = path.resolve(__dirname, '../../bin/korvath.js');
const fixtures = path.resolve(__dirname, '../fixtures/cli');
const { version } = require('../../package.json');

function korvath(args, input = '', options = {}) {
  const result = spawnSync(process.execPath, [bin, ...args], { cwd: fixtures, encoding: 'utf8', input, maxBuffer: 1 << 30, ...options });
  return { stdout: result.stdout, stderr: result.stderr, status: result.status };
}

// The command in a bash script (pipes, FIFOs, process substitution, ulimit), as the function `korvath`.
const shell_skip = (process.platform === 'win32' || spawnSync('bash', ['-c', 'true']).status !== 0) ? 'needs bash'
  : process.env.KORVATH_EMULATED ? 'the script needs a shell that can start this node, which the emulation lacks' : false;
function korvath_in_bash(script, ...args) {
  const result = spawnSync('bash', ['-c', `korvath() { "${process.execPath}" "${bin}" "$@"; }\n${script}`, 'bash', ...args],
    { cwd: fixtures, encoding: 'utf8', timeout: 60_000 });
  return { stdout: result.stdout, stderr: result.stderr, status: result.status, signal: result.signal };
}

const lines = (...texts) => texts.map((text) => `${text}\n`).join('');

// Columns are bytes: "café" takes five, so its value's quote stands at byte 12, character 11.
const basic_listing = lines(
  'basic.json:2:15: greeting = Hello',
  'basic.json:3:12: café = crème brûlée',
  'basic.json:4:12: multi = one\\ntwo\\tthree\\u001b[0m\\u2028end',
  'basic.json:5:11: path = C:\\\\dir\\\\file',
  'basic.json:6:12: quote = say "hi"',
  'basic.json:7:15: raw\\nkey = v',
);

const os_errors = require('./helpers/os_errors');
const missing_file = `korvath: missing.json: ${os_errors.missing.message} [GenericFailure]\n`;
const not_utf8 = 'stream did not contain valid UTF-8 [GenericFailure]';
const invalid_utf8 = `korvath: latin1.json: ${not_utf8}\n`;
const summary = (text) => `korvath: ${text}\n`;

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
  { name: 'reports every repeat of a key as an error naming the first definition, and fails with 1',
    args: ['--duplicates', 'other.json', 'dupes.json'],
    stdout: lines(
      'dupes.json:4:3: error: duplicate key "a" (first defined at 2:3) [duplicate-key]',
      'dupes.json:6:3: error: duplicate key "b" (first defined at 3:3) [duplicate-key]',
      'dupes.json:7:3: error: duplicate key "a" (first defined at 2:3) [duplicate-key]',
    ),
    stderr: summary('3 errors, 0 warnings in 2 files'), status: 1 },
  { name: 'passes a catalogue without duplicates, without a summary',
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
    args: ['missing.json', 'other.json', 'latin1.json'],
    stdout: lines('other.json:1:14: greeting = Hi', 'other.json:1:32: farewell = Bye'),
    stderr: missing_file + invalid_utf8, status: 2 },
  { name: 'lets a bad file outweigh duplicates',
    args: ['--duplicates', 'dupes.json', 'missing.json'], stdout: /^dupes\.json:4:3: error: duplicate key "a"/,
    stderr: missing_file + summary('3 errors, 0 warnings in 1 file'), status: 2 },
  { name: 'lets a bad file outweigh a missing key',
    args: ['--key', 'nowhere', 'missing.json'], stderr: missing_file + 'korvath: no file defines the key nowhere\n', status: 2 },
  { name: 'reads standard input for -, named <stdin>',
    args: ['-', 'other.json'], input: '{"a": "b"}',
    stdout: lines('<stdin>:1:7: a = b', 'other.json:1:14: greeting = Hi', 'other.json:1:32: farewell = Bye') },
  { name: 'refuses standard input that is not UTF-8, like a file',
    args: ['--count', '-'], input: Buffer.from('{"a": "caf\xe9"}', 'latin1'),
    stderr: `korvath: <stdin>: ${not_utf8}\n`, status: 2 },
  { name: 'takes a directory as the *.json files under it in sorted order, skipping node_modules and dot-folders',
    args: ['--count', 'i18next'],
    stdout: lines('i18next/de/admin/users.json: 1', 'i18next/de/common.json: 5', 'i18next/en/admin/users.json: 1', 'i18next/en/common.json: 4') },
  { name: 'takes a directory\'s own *.json files in sorted order',
    args: ['--count', 'locales/', 'printf'],
    stdout: lines('locales/de.json: 4', 'locales/en.json: 4', 'locales/fr.json: 4', 'printf/en.json: 3', 'printf/ja.json: 3') },
  { name: 'fails with 2 on a directory without catalogues, and goes on',
    args: ['--count', 'no-catalogues', 'other.json'], stdout: lines('other.json: 2'),
    stderr: 'korvath: no-catalogues: the directory holds no .json file\n', status: 2 },
  { name: 'checks each file, nested ones as any other',
    args: ['--check', 'basic.json', 'other.json', 'dupes.json', 'nested.json'],
    stdout: lines(
      'dupes.json:4:3: error: duplicate key "a" (first defined at 2:3) [duplicate-key]',
      'dupes.json:6:3: error: duplicate key "b" (first defined at 3:3) [duplicate-key]',
      'dupes.json:7:3: error: duplicate key "a" (first defined at 2:3) [duplicate-key]',
      'nested.json:3:3: error: duplicate key "ok" (first defined at 2:3) [duplicate-key]',
      'nested.json:5:3: error: duplicate key "ok" (first defined at 2:3) [duplicate-key]',
    ),
    stderr: summary('5 errors, 0 warnings in 4 files'), status: 1 },
  { name: 'compares keys and ICU placeholders with the reference, as warnings that pass',
    args: ['--check', '--against', 'locales/en.json', 'locales'],
    stdout: lines(
      'locales/de.json:2:15: warning: placeholders {name} in the reference, none here [placeholders]',
      'locales/de.json:5:3: warning: key "grüße" is not in the reference locales/en.json [extra-key]',
      'locales/en.json:2:3: warning: key "save" is missing from locales/de.json [missing-key]',
    ),
    stderr: summary('0 errors, 3 warnings in 3 files') },
  { name: 'compares each file under a directory with the reference at the same path under --against DIR, path by path',
    args: ['--check', '--against', 'i18next/en', 'i18next/de'],
    stdout: lines(
      'i18next/de/common.json:2:15: warning: placeholders {name} in the reference, none here [placeholders]',
      'i18next/de/common.json:5:5: warning: key "actions.delete" is not in the reference i18next/en/common.json [extra-key]',
      'i18next/de/common.json:7:3: warning: key "legacy" is not in the reference i18next/en/common.json [extra-key]',
      'i18next/en/common.json:4:5: warning: key "actions.save" is missing from i18next/de/common.json [missing-key]',
    ),
    stderr: summary('0 errors, 4 warnings in 2 files') },
  { name: 'compares a file named on the command line with the reference of its name under --against DIR',
    args: ['--against', 'i18next/en', 'i18next/de/common.json', '-'], input: '{"a": "b"}',
    stdout: /^i18next\/de\/common\.json:2:15: warning: placeholders[^]* \[missing-key\]\n$/,
    stderr: 'korvath: <stdin>: no file name to look for under the reference directory i18next/en\n' + summary('0 errors, 4 warnings in 2 files'),
    status: 2 },
  { name: 'compares keys decoded: an escape and the character it stands for are one key',
    args: ['--check', '--against', 'unescaped.json', 'escaped.json'],
    stdout: lines(
      'escaped.json:3:3: warning: key "a" is not in the reference unescaped.json [extra-key]',
      'escaped.json:4:3: error: duplicate key "a" (first defined at 3:3) [duplicate-key]',
    ),
    stderr: summary('1 error, 1 warning in 1 file'), status: 1 },
  { name: 'fails on warnings with --warnings-as-errors',
    args: ['--warnings-as-errors', '--against', 'locales/en.json', 'locales/de.json'],
    stdout: /^(?:.*warning: .*\n){3}$/, stderr: summary('0 errors, 3 warnings in 1 file'), status: 1 },
  { name: 'narrows the comparison to --key',
    args: ['--against', 'locales/en.json', '--key', 'items', '--key', 'save', 'locales/fr.json'], stdout: '' },
  { name: 'reads placeholders with --placeholder, as a set: order and repeats may change',
    args: ['--against', 'printf/en.json', '--placeholder', '%\\(\\w+\\)s', 'printf/ja.json'],
    stdout: lines('printf/ja.json:2:21: warning: placeholders %(name)s in the reference, %(user)s here [placeholders]'),
    stderr: summary('0 errors, 1 warning in 1 file') },
  { name: 'counts repeats of placeholders with --placeholder-count',
    args: ['--against', 'printf/en.json', '--placeholder', '%\\(\\w+\\)s', '--placeholder-count', 'printf/ja.json'],
    stdout: lines(
      'printf/ja.json:2:21: warning: placeholders %(name)s in the reference, %(user)s here [placeholders]',
      'printf/ja.json:4:27: warning: placeholders %(a)s, %(a)s in the reference, %(a)s here [placeholders]',
    ),
    stderr: summary('0 errors, 2 warnings in 1 file') },
  { name: 'sees no ICU placeholders in printf-style values',
    args: ['--against', 'printf/en.json', 'printf/ja.json'], stdout: '' },
  { name: 'reports an unreadable reference with 2 and still checks the files',
    args: ['--check', '--against', 'missing.json', 'dupes.json'], stdout: /^dupes\.json:4:3: error: duplicate key/,
    stderr: missing_file + summary('3 errors, 0 warnings in 1 file'), status: 2 },
  { name: 'prints help', args: ['--help'], stdout: /^Usage: korvath \[options\] FILE\.\.\.\n[^]*--duplicates/ },
  { name: 'prints the package version', args: ['--version'], stdout: `korvath ${version}\n` },
  { name: 'refuses an unknown option', args: ['--sort', 'basic.json'], stderr: /^korvath: .*'--sort'[^]*\nTry 'korvath --help'\.\n$/, status: 2 },
  { name: 'refuses --key without its value', args: ['--key'], stderr: /^korvath: .*'--key[^]*\nTry 'korvath --help'\.\n$/, status: 2 },
  { name: 'refuses a call without files', args: ['--json'], stderr: /^korvath: no catalogue file given\n/, status: 2 },
  { name: 'refuses --count with a check', args: ['--count', '--duplicates', 'dupes.json'], stderr: /cannot be combined/, status: 2 },
  { name: 'refuses --placeholder without --against', args: ['--placeholder', '%s', 'dupes.json'], stderr: /^korvath: --placeholder needs --against\n/, status: 2 },
  { name: 'refuses --placeholder-count without --against', args: ['--placeholder-count', 'dupes.json'], stderr: /^korvath: --placeholder-count needs --against\n/, status: 2 },
  { name: 'refuses a placeholder that is no regular expression',
    args: ['--against', 'locales/en.json', '--placeholder', '(', 'locales/de.json'], stderr: /^korvath: --placeholder: Invalid regular expression/, status: 2 },
  { name: 'refuses to read standard input twice', args: ['--against', '-', '-'], stderr: /^korvath: standard input \(-\) can be read only once\n/, status: 2 },
];

test('korvath command line', async (t) => {
  for (const { name, args, input, stdout = '', stderr = '', status = 0 } of cases) {
    await t.test(`${name}: korvath ${args.join(' ')}`, () => {
      const result = korvath(args, input);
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
    { file: 'basic.json', key: 'raw\nkey', value: 'v', line: 7, col: 15 },
  ]);
});

// Each text goes through `korvath --check --flat -`: its findings as RULE LINE:COL: MESSAGE. The
// reader's problems are errors; the entries before a syntax error are still checked.
const check_cases = [
  { text: '{"a": "b", "c": {"d": "e"}, "f": {"g": "h"}}', found: [
    'not-flat 1:18: expected a string value, found a nested object in "c"',
    'not-flat 1:35: expected a string value, found a nested object in "f"'] },
  { text: '{"a": ["x", {"y": "z"}], "b": "c"}', found: ['not-flat 1:2: expected a string value, found an array in "a"'] },
  { text: '["x"]', found: ['not-flat 1:2: expected an object at the top level, found an array'] },
  { text: '{"café": 42, "b": {}}', found: ['not-a-string 1:11: expected a string, found a number', 'not-a-string 1:20: expected a string, found an empty object'] },
  { text: '{"a": "1",\n "a": "2",\n "b": "x', found: [
    'duplicate-key 2:2: duplicate key "a" (first defined at 1:2)',
    'syntax-error 3:9: expected the closing quote of the string, found the end of the text'] },
  { text: '{"a": "x\\q"}', found: ['syntax-error 1:10: expected an escape (one of `"\\/bfnrtu` after the backslash), found `q`'] },
  { text: '', found: ['syntax-error 1:1: expected a value, found the end of the text'] },
  { text: '\ufeff{\r\n  "a": "b",\r\n  "c": "d"\r\n}\r\n', found: [] }, // byte order mark and CRLF
];

test('--check reports the reader\'s problems and duplicates, and --flat nested members, at their byte positions', async (t) => {
  for (const { text, found } of check_cases) {
    await t.test(JSON.stringify(text), () => {
      const result = korvath(['--check', '--flat', '--json', '-'], text);
      const findings = result.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line))
        .map(({ rule, line, col, message }) => `${rule} ${line}:${col}: ${message}`);
      assert.deepEqual(findings, found);
      assert.equal(result.status, found.length === 0 ? 0 : 1);
    });
  }
});

test('--json prints each finding as a record of file, position, severity, rule and message', () => {
  const records = (args) => {
    const result = korvath(['--json', ...args]);
    return { status: result.status, stderr: result.stderr, records: result.stdout.trimEnd().split('\n').map((line) => JSON.parse(line)) };
  };
  assert.deepEqual(records(['--check', 'nested.json']), {
    status: 1,
    stderr: summary('2 errors, 0 warnings in 1 file'),
    records: [
      { file: 'nested.json', line: 3, col: 3, severity: 'error', rule: 'duplicate-key', message: 'duplicate key "ok" (first defined at 2:3)' },
      { file: 'nested.json', line: 5, col: 3, severity: 'error', rule: 'duplicate-key', message: 'duplicate key "ok" (first defined at 2:3)' },
    ],
  });
  assert.deepEqual(records(['--against', 'locales/en.json', 'locales/de.json']), {
    status: 0,
    stderr: summary('0 errors, 3 warnings in 1 file'),
    records: [
      { file: 'locales/de.json', line: 2, col: 15, severity: 'warning', rule: 'placeholders', message: 'placeholders {name} in the reference, none here' },
      { file: 'locales/de.json', line: 5, col: 3, severity: 'warning', rule: 'extra-key', message: 'key "grüße" is not in the reference locales/en.json' },
      { file: 'locales/en.json', line: 2, col: 3, severity: 'warning', rule: 'missing-key', message: 'key "save" is missing from locales/de.json' },
    ],
  });
});

test('each text finding reads back, through the problem matcher of docs/cli.md, as its --json record', () => {
  const matcher = /^(.+?):(\d+):(\d+): (error|warning): (.*) \[([a-z-]+)\]$/;
  const args = ['--check', '--flat', '--against', 'locales/en.json', 'locales', 'nested.json', 'truncated.json', 'basic.json'];
  const text = korvath(args).stdout.trimEnd().split('\n');
  const records = korvath(['--json', ...args]).stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
  const read_back = text.map((line) => {
    const [, file, at, col, severity, message, rule] = line.match(matcher);
    return { file, line: Number(at), col: Number(col), severity, rule, message };
  });
  assert.deepEqual(read_back, records);
  assert.deepEqual(new Set(records.map((record) => record.rule)), new Set(['placeholders', 'extra-key', 'missing-key', 'duplicate-key', 'not-flat', 'syntax-error']));
});

test('names keys in findings decoded, between quotes as JSON writes them', () => {
  const result = korvath(['--check', '-'], '{"a\\"b": "1", "c}": "2", "a\\"b": "3", "c}": "4"}');
  assert.equal(result.stdout, lines(
    '<stdin>:1:26: error: duplicate key "a\\"b" (first defined at 1:2) [duplicate-key]',
    '<stdin>:1:39: error: duplicate key "c}" (first defined at 1:15) [duplicate-key]',
  ));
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

test('reads each catalogue once, so that a pipe, a FIFO or a process substitution gives every rule its one text', { skip: shell_skip }, () => {
  const against_en = (reference) => lines(
    'locales/de.json:2:15: warning: placeholders {name} in the reference, none here [placeholders]',
    `locales/de.json:5:3: warning: key "grüße" is not in the reference ${reference} [extra-key]`,
    `${reference}:2:3: warning: key "save" is missing from locales/de.json [missing-key]`,
  );
  const quiet = { stdout: '', stderr: '', status: 0, signal: null };
  assert.deepEqual(korvath_in_bash('cat locales/en.json | korvath --check /dev/stdin'), quiet);
  const substituted = korvath_in_bash('korvath --check --against <(cat locales/en.json) locales/de.json 2>/dev/null');
  assert.equal(substituted.stdout.replace(/\/dev\/fd\/\d+/g, 'REF'), against_en('REF'));
  assert.equal(substituted.status, 0);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-cli-'));
  try {
    const fifo = path.join(dir, 'en.json');
    const script = 'mkfifo "$1" && { cat locales/en.json >"$1" & } && korvath --check --against "$1" locales/de.json 2>/dev/null';
    const result = korvath_in_bash(script, fifo);
    assert.equal(result.signal, null, 'blocked on the FIFO');
    assert.equal(result.stdout, against_en(fifo));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('prints every one of 200,000 findings, with the status the docs give', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-cli-'));
  try {
    const count = 200_000;
    const keys = Array.from({ length: count }, (_, i) => `"k${i}": "v"`);
    fs.writeFileSync(path.join(dir, 'many.json'), `{${keys.join(',\n')}}`);
    fs.writeFileSync(path.join(dir, 'repeated.json'), `{${Array(count + 1).fill('"a": "v"').join(',\n')}}`);
    fs.writeFileSync(path.join(dir, 'other.json'), '{"other": "v"}');
    const against = korvath(['--against', 'other.json', 'many.json'], '', { cwd: dir });
    const printed = against.stdout.split('\n');
    assert.equal(printed.length, count + 2);
    assert.match(printed[count - 1], new RegExp(`^many\\.json:${count}:\\d+: warning: key "k${count - 1}" is not in the reference other\\.json \\[extra-key\\]$`));
    assert.match(printed[count], /^other\.json:1:\d+: warning: key "other" is missing from many\.json \[missing-key\]$/);
    assert.deepEqual([against.stderr, against.status], [`korvath: 0 errors, ${count + 1} warnings in 1 file\n`, 0]);
    const check = korvath(['--check', 'repeated.json'], '', { cwd: dir });
    assert.equal(check.stdout.split('\n').length, count + 1);
    assert.deepEqual([check.stderr, check.status], [`korvath: ${count} errors, 0 warnings in 1 file\n`, 1]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('answers memory it cannot have for standard input in one line with 2, instead of dying by a signal', {
  skip: shell_skip || (process.platform !== 'linux' && 'needs /proc') || (/asan/.test(process.env.LD_PRELOAD ?? '') && 'not under AddressSanitizer'),
}, () => {
  // 1.2 GiB above a bare node process, and 3 GB of input, which is valid UTF-8.
  const result = korvath_in_bash(`
    reserved=$("${process.execPath}" -e 'console.log(/VmPeak:\\s+(\\d+)/.exec(require("fs").readFileSync("/proc/self/status", "utf8"))[1])')
    head -c 3000000000 /dev/zero | (ulimit -v $((reserved + 1200 * 1024)) && korvath --count -)`);
  assert.deepEqual(result, { stdout: '', stderr: 'korvath: <stdin>: out of memory\n', status: 2, signal: null });
});

test('reads a catalogue on standard input that is longer than a JavaScript string can be, or says that it is', {
  skip: (process.env.KORVATH_EMULATED && 'too slow under emulation') || (/asan/.test(process.env.LD_PRELOAD ?? '') && 'not under AddressSanitizer'),
}, () => {
  // 570 million characters, past V8's limit of about 2^29, valid UTF-8: not "stream did not contain
  // valid UTF-8". The bytes go to the reader as they are; it hands the text to JavaScript as a string.
  const spaces = Buffer.alloc(570_000_000, ' ');
  spaces.write('{"a": "b"', 0);
  spaces.write('}', spaces.length - 1);
  const result = korvath(['-'], spaces);
  if (result.status === 0) {
    assert.deepEqual(result, { stdout: '<stdin>:1:7: a = b\n', stderr: '', status: 0 });
  } else {
    assert.match(result.stderr, /^korvath: <stdin>: the catalogue is longer than a JavaScript string can be \(\d+ characters\): .*\n$/);
    assert.deepEqual([result.stdout, result.status], ['', 2]);
  }
});

test('prints an entry of 70 million characters that are shown escaped', {
  skip: (process.env.KORVATH_EMULATED && 'too slow under emulation') || (/asan/.test(process.env.LD_PRELOAD ?? '') && 'not under AddressSanitizer'),
}, () => {
  // One replace() over more than about 67 million matches ends V8 (a fatal error, not an exception).
  const count = 70_000_000;
  const text = Buffer.concat([Buffer.from('{"a": "'), Buffer.alloc(count * 2, '\\n'), Buffer.from('"}')]);
  const result = korvath(['-'], text);
  assert.deepEqual([result.stderr, result.status, result.stdout.length], ['', 0, '<stdin>:1:7: a = '.length + count * 2 + 1]);
  assert.ok(result.stdout.startsWith('<stdin>:1:7: a = \\n\\n'));
});

test('reads a stream to one byte past its limit, and no further', () => {
  const { read_all } = require('../../lib/cli/stdin.js');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-cli-'));
  try {
    const file = path.join(dir, 'ten.json');
    fs.writeFileSync(file, '{"a": "b"}');
    const read = (limit) => {
      const fd = fs.openSync(file, 'r');
      try {
        return read_all(fd, limit);
      } finally {
        fs.closeSync(fd);
      }
    };
    assert.deepEqual(read(10), { bytes: Buffer.from('{"a": "b"}') });
    assert.deepEqual(read(9), { too_large: true });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a failed write to standard output is one line on standard error and status 2', { skip: (process.platform !== 'linux' || !fs.existsSync('/dev/full')) && 'needs Linux\'s /dev/full' }, () => {
  const full = fs.openSync('/dev/full', 'w');
  try {
    for (const args of [['--check', 'dupes.json'], ['basic.json']]) {
      const result = spawnSync(process.execPath, [bin, ...args], { cwd: fixtures, encoding: 'utf8', stdio: ['ignore', full, 'pipe'] });
      assert.deepEqual([result.stderr, result.status], ['korvath: cannot write the output: ENOSPC: no space left on device, write\n', 2], args.join(' '));
    }
  } finally {
    fs.closeSync(full);
  }
});

test('escapes bidirectional controls in listings and findings, so that a line reads as it is written', () => {
  assert.equal(korvath(['bidi.json']).stdout, lines(
    'bidi.json:1:12: \\u202eyek = x\\u2066y\\u2069',
    'bidi.json:1:34: \\u202eyek = z\\u202a\\u202b\\u202c\\u202d\\u2067\\u2068',
  ));
  assert.equal(korvath(['--check', 'bidi.json']).stdout,
    lines('bidi.json:1:24: error: duplicate key "\\u202eyek" (first defined at 1:2) [duplicate-key]'));
});
