// Keys defined more than once in a catalogue: an error at every repeat, naming the first
// definition, which is not itself a finding. Most JSON readers silently keep one of the values.
'use strict';
const { escape_controls } = require('../../lint/escape.js');
const { error } = require('../findings.js');

const rule = 'duplicate-key';

function duplicate_findings(file, entries) {
  const first_by_key = new Map();
  const findings = [];
  for (const entry of entries) {
    const first = first_by_key.get(entry.key);
    if (first === undefined) {
      first_by_key.set(entry.key, entry);
      continue;
    }
    const message = `duplicate key "${escape_controls(entry.key)}" (first defined at ${first.line}:${first.col})`;
    findings.push(error(file, entry, rule, message));
  }
  return findings;
}

module.exports = { duplicate_findings };
