'use strict';
// Real nested catalogues from npm packages (scripts/fetch-catalogues.js pins and fetches them),
// each entry held against an independent reference: jsonc-parser's visit, whose UTF-16 offsets
// are counted here to lines and byte columns.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const jsonc = require('jsonc-parser');

const { root } = require('./helpers/addons');
const { readCatalogue, readCatalogueFile } = require(root);
const { fetch_catalogues } = require(path.join(root, 'scripts', 'fetch-catalogues.js'));

// Line and byte column (1-based) of each UTF-16 offset of `text`, asked in increasing order.
function byte_positions(text) {
  let line = 1;
  let line_start = 0; // UTF-16 offset of the line's first unit
  let scanned = 0;
  return (offset) => {
    for (; scanned < offset; scanned++) {
      if (text.charCodeAt(scanned) === 0x0a) {
        line += 1;
        line_start = scanned + 1;
      }
    }
    return { line, col: Buffer.byteLength(text.slice(line_start, offset)) + 1 };
  };
}

// The reader's entries as jsonc-parser sees them: every string literal that is a member's value
// or an element, with the ranges of its token and of its nearest member name's token.
function reference_entries(text) {
  const at = byte_positions(text);
  const entries = [];
  const member_keys = new Map(); // JSON of a member's path -> its name token's range
  const range = (offset, length) => {
    const start = at(offset);
    const end = at(offset + length);
    return [start.line, start.col, end.line, end.col];
  };
  jsonc.visit(text, {
    onObjectProperty(property, offset, length, _line, _character, path_of) {
      member_keys.set(JSON.stringify([...path_of(), property]), range(offset, length));
    },
    onLiteralValue(value, offset, length, _line, _character, path_of) {
      if (typeof value !== 'string') return;
      const path = path_of();
      let member = path.length;
      while (member > 0 && typeof path[member - 1] === 'number') member -= 1;
      const value_range = range(offset, length);
      const key_range = member === 0 ? value_range : member_keys.get(JSON.stringify(path.slice(0, member)));
      entries.push({ path, key: path.join('.'), value, range: value_range, key_range });
    },
  });
  return entries;
}

const as_reference = (e) => ({
  path: e.path,
  key: e.key,
  value: e.value,
  range: [e.line, e.col, e.endLine, e.endCol],
  key_range: [e.keyLine, e.keyCol, e.keyEndLine, e.keyEndCol],
});

test('real nested catalogues: every entry as jsonc-parser places it', (t) => {
  const { sets, unreachable } = fetch_catalogues();
  if (unreachable) {
    t.skip(`the real catalogues cannot be fetched (${unreachable}); CI fetches them first`);
    return;
  }
  for (const set of sets) {
    assert.ok(set.files.length >= 20, `${set.name} has ${set.files.length} files`);
    let entries = 0;
    for (const file of set.files) {
      const name = `${set.name}/${path.basename(path.dirname(file))}/${path.basename(file)}`;
      const text = fs.readFileSync(file, 'utf8');
      const read = readCatalogueFile(file);
      assert.deepEqual(read.problems, [], name);
      assert.deepEqual(read.entries.map(as_reference), reference_entries(text), name);
      assert.ok(read.entries.some((e) => e.path.length > 1), `${name} is nested`);
      // The plain form and the text give the same.
      assert.deepEqual(readCatalogue(text, { plain: true }).entries, read.entries.map((e) => e.toJSON()), name);
      entries += read.entries.length;
    }
    t.diagnostic(`${set.name}: ${set.files.length} files, ${entries} entries`);
  }
});
