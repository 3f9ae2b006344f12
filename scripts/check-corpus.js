#!/usr/bin/env node
// Parses every real catalogue of a folder with the korvath installed in the working directory's
// project and checks each entry against JSON.parse; prints "N files, M entries", or fails.
//   node scripts/check-corpus.js DIR        (run from the project that installed korvath)
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// The project's korvath, not this checkout: the pack test runs it from a fresh install.
const { parseJsonFile, parseJson } = require(require.resolve('korvath', { paths: [process.cwd()] }));

const dir = process.argv[2];
let files = 0;
let entries = 0;
for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
  const file = path.join(dir, name);
  const text = fs.readFileSync(file, 'utf8');
  const expected = Object.entries(JSON.parse(text));
  const parsed = parseJsonFile(file);
  if (parsed.length !== expected.length || parseJson(text).length !== expected.length) {
    throw new Error(`${name}: ${parsed.length} entries, expected ${expected.length}`);
  }
  const values = new Map(expected);
  for (const m of parsed) {
    // Keys are taken as written, so an escaped key is not looked up in JSON.parse's decoded ones.
    if (!m.key.includes('\\') && values.get(m.key) !== m.value) throw new Error(`${name}:${m.line}:${m.col}: ${m.key}`);
  }
  files++;
  entries += parsed.length;
}
console.log(`${files} files, ${entries} entries`);
