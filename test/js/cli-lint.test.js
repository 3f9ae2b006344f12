'use strict';
// The rules of require('korvath/lib/lint') over catalogues shaped as the reader gives them, as the
// command line and the language server run them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { lint, rules } = require('../../lib/lint');

// An entry at `line` whose key token starts at column 3 and whose value token starts after it.
function entry(path, line, value = 'v') {
  const key_end = 3 + JSON.stringify(String(path[path.length - 1])).length;
  return {
    path, key: path.join('.'), value,
    keyLine: line, keyCol: 3, keyEndLine: line, keyEndCol: key_end,
    line, col: key_end + 2, endLine: line, endCol: key_end + 4 + value.length,
  };
}
const catalogue = (file, entries, problems = []) => ({ file, entries, problems });
// Each finding as `FILE:LINE:COL RULE: MESSAGE`.
const brief = (findings) => findings.map((f) => `${f.file}:${f.line}:${f.col} ${f.rule}: ${f.message}`);

test('every rule has one shape', () => {
  assert.deepEqual(rules.map((rule) => rule.name).sort(),
    ['duplicate-key', 'extra-key', 'missing-key', 'not-a-string', 'not-flat', 'placeholders', 'syntax-error']);
  for (const rule of rules) {
    assert.deepEqual(Object.keys(rule).sort(), ['check', 'name', 'severity']);
    assert.ok(['error', 'warning'].includes(rule.severity));
  }
});

const en = catalogue('en.json', [entry(['a'], 2, '{n} {n}'), entry(['b', 'c'], 3), entry(['gone'], 4), entry(['list', 0], 5, '{x}')]);

const cases = [
  { name: 'a repeated path, at the repeat\'s key, naming the first; a path that prints as the same key is another path',
    catalogue: catalogue('de.json', [entry(['a'], 2), entry(['b', 'c'], 3), entry(['b.c'], 4), entry(['a'], 5)]),
    findings: ['de.json:5:3 duplicate-key: duplicate key "a" (first defined at 2:3)'] },
  { name: 'paths are told apart by their segments, whatever the segments hold',
    catalogue: catalogue('de.json', [entry(['a', 'b'], 2), entry(['a\0b'], 3), entry(['["a","b"]'], 4), entry(['l', 0], 5), entry(['l', '0'], 6),
      entry([''], 7), entry(['', ''], 8), entry(['["a","b"]'], 9), entry(['a\0b'], 10), entry(['', ''], 11)]),
    findings: [
      'de.json:9:3 duplicate-key: duplicate key "[\\"a\\",\\"b\\"]" (first defined at 4:3)',
      'de.json:10:3 duplicate-key: duplicate key "a\\u0000b" (first defined at 3:3)',
      'de.json:11:3 duplicate-key: duplicate key "." (first defined at 8:3)',
    ] },
  { name: 'the reader\'s problems, as errors at their positions',
    catalogue: catalogue('de.json', [entry(['a'], 2)], [
      { rule: 'syntax-error', message: 'expected a comma', line: 4, col: 1 },
      { rule: 'not-a-string', message: 'a number where a message belongs', line: 3, col: 8 },
    ]),
    findings: ['de.json:3:8 not-a-string: a number where a message belongs', 'de.json:4:1 syntax-error: expected a comma'] },
  { name: 'nested members only with flat, once per member',
    catalogue: catalogue('de.json', [entry(['a'], 2), entry(['b', 'c'], 3), entry(['b', 'd'], 4), entry(['l', 0], 5)]),
    options: { flat: true },
    findings: [
      'de.json:3:3 not-flat: expected a string value, found a nested object in "b"',
      'de.json:5:3 not-flat: expected a string value, found an array in "l"',
    ] },
  { name: 'against a reference: extra keys here, placeholders as sets, then missing keys in the reference\'s file',
    catalogue: catalogue('de.json', [entry(['a'], 2, '{n}'), entry(['b', 'c'], 3), entry(['new'], 4), entry(['list', 0], 5, '{y}')]),
    options: { reference: en },
    findings: [
      'de.json:4:3 extra-key: key "new" is not in the reference en.json',
      'de.json:5:8 placeholders: placeholders {x} in the reference, {y} here',
      'en.json:4:3 missing-key: key "gone" is missing from de.json',
    ] },
  { name: 'placeholders counted with placeholderCount, in a pattern of the caller\'s, and only the rules asked for',
    catalogue: catalogue('de.json', [entry(['a'], 2, '{n} %s'), entry(['list', 0], 5, '{x}')]),
    options: { reference: en, placeholderCount: true, rules: ['placeholders'] },
    findings: ['de.json:2:8 placeholders: placeholders {n}, {n} in the reference, {n} here'] },
  { name: 'a pattern of the caller\'s',
    catalogue: catalogue('de.json', [entry(['a'], 2, '%s')]),
    options: { reference: catalogue('en.json', [entry(['a'], 2, '%s %d')]), placeholder: /%[sd]/ },
    findings: ['de.json:2:8 placeholders: placeholders %s, %d in the reference, %s here'] },
];

test('lint', async (t) => {
  for (const { name, catalogue: linted, options, findings } of cases) {
    await t.test(name, () => assert.deepEqual(brief(lint(linted, options)), findings));
  }
});

// The reference's placeholders are read once per way of reading: each reading of one reference
// keeps its own findings, and a value equal to the reference's is never a finding.
test('one reference, read in several ways', () => {
  const reference = catalogue('en.json', [entry(['a'], 2, '{ count, plural, one {# %s} other {# %s %d} }'), entry(['b'], 3, '{x} %d')]);
  const linted = catalogue('de.json', [entry(['a'], 2, '{count} %s'), entry(['b'], 3, '{x} %d')]);
  const readings = [
    [{}, []],
    [{ placeholder: /%[sd]/ }, ['de.json:2:8 placeholders: placeholders %s, %d in the reference, %s here']],
    [{ placeholder: '%[sd]', placeholderCount: true }, ['de.json:2:8 placeholders: placeholders %s, %s, %d in the reference, %s here']],
    [{ placeholderCount: true }, []],
    [{ placeholder: /\{\w+\}/ }, ['de.json:2:8 placeholders: placeholders none in the reference, {count} here']],
  ];
  for (const [options, findings] of readings) {
    assert.deepEqual(brief(lint(linted, { ...options, reference, rules: ['placeholders'] })), findings, JSON.stringify(String(options.placeholder)));
  }
});

test('a finding carries the range it is about, the key\'s or the value\'s, and the entry\'s key and path', () => {
  const reference = catalogue('en.json', [entry(['a'], 1, '{n}')]);
  const [extra, placeholders] = lint(catalogue('de.json', [entry(['b'], 1), entry(['a'], 2)]), { reference, rules: ['extra-key', 'placeholders'] });
  assert.deepEqual(extra, {
    file: 'de.json', rule: 'extra-key', severity: 'warning', message: 'key "b" is not in the reference en.json',
    line: 1, col: 3, endLine: 1, endCol: 6, key: 'b', path: ['b'],
  });
  assert.deepEqual([placeholders.line, placeholders.col, placeholders.endLine, placeholders.endCol], [2, 8, 2, 11]);
  assert.throws(() => lint(reference, { rules: ['no-such-rule'] }), { name: 'TypeError', message: 'unknown lint rule: no-such-rule' });
});
