'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');

const { ByteText, StringText } = require('../lib/positions.js');

// The quote of the value on each line, as a reader's byte column and as client characters.
const LINES = [
  // [line text, byte col of the quote, utf-16 character, utf-8 character]
  ['{"a": "b"}', 7, 6, 6],
  ['  "café": "crème"', 12, 10, 11],
  ['  "日本": "x"', 13, 8, 12],
  ['  "🎉": "x"', 11, 8, 10],
];

test('byte columns to client positions and back, in UTF-16 and UTF-8, BOM taken off line 1', () => {
  for (const [line, col, utf16, utf8] of LINES) {
    for (const bom of ['', '\ufeff']) {
      const text = new ByteText(Buffer.from(`${bom}${line}\n${line}`));
      const skip = bom ? 3 : 0;
      for (const [at, expected_col] of [[1, col + skip], [2, col]]) {
        assert.deepEqual(text.to_client(at, expected_col, 'utf-16'), { line: at - 1, character: utf16 }, line);
        assert.deepEqual(text.to_client(at, expected_col, 'utf-8'), { line: at - 1, character: utf8 }, line);
        assert.deepEqual(text.from_client({ line: at - 1, character: utf16 }, 'utf-16'), { line: at, col: expected_col }, line);
        assert.deepEqual(text.from_client({ line: at - 1, character: utf8 }, 'utf-8'), { line: at, col: expected_col }, line);
      }
    }
    const source = new StringText(`x\n${line}`);
    const offset = 2 + line.indexOf('"', line.indexOf(':'));
    assert.deepEqual(source.to_client(offset, 'utf-16'), { line: 1, character: utf16 });
    assert.deepEqual(source.to_client(offset, 'utf-8'), { line: 1, character: utf8 });
    assert.equal(source.from_client({ line: 1, character: utf8 }, 'utf-8'), offset);
  }
});

test('positions outside the text are null, never a wrong place', () => {
  const text = new ByteText(Buffer.from('{"a": "é"}\n'));
  const source = new StringText('t("a")\n');
  for (const position of [{ line: 5, character: 0 }, { line: 0, character: 99 }, { line: -1, character: 0 }, { line: 0.5, character: 0 }, null]) {
    assert.equal(text.from_client(position, 'utf-16'), null, JSON.stringify(position));
    assert.equal(source.from_client(position, 'utf-8'), null, JSON.stringify(position));
  }
});
