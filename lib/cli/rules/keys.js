// A catalogue's keys against the reference catalogue's: a key the reference lacks is a warning
// at the catalogue's entry; a key the catalogue lacks is a warning at the reference's entry,
// naming the catalogue that lacks it.
'use strict';
const { escape_controls } = require('../../lint/escape.js');
const { warning } = require('../findings.js');

// The first definition of every key, in source order.
function first_definitions(entries) {
  const first_by_key = new Map();
  for (const entry of entries) if (!first_by_key.has(entry.key)) first_by_key.set(entry.key, entry);
  return first_by_key;
}

function extra_key_findings(file, definitions, reference) {
  const findings = [];
  for (const [key, entry] of definitions) {
    if (reference.definitions.has(key)) continue;
    const message = `key "${escape_controls(key)}" is not in the reference ${escape_controls(reference.name)}`;
    findings.push(warning(file, entry, 'extra-key', message));
  }
  return findings;
}

function missing_key_findings(file, definitions, reference) {
  const findings = [];
  for (const [key, entry] of reference.definitions) {
    if (definitions.has(key)) continue;
    const message = `key "${escape_controls(key)}" is missing from ${escape_controls(file)}`;
    findings.push(warning(reference.name, entry, 'missing-key', message));
  }
  return findings;
}

module.exports = { first_definitions, extra_key_findings, missing_key_findings };
