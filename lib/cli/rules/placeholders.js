// Values whose placeholders differ from the reference value of the same key: a translation that
// drops or invents one breaks the formatting at run time. Placeholders are compared as a
// multiset, so order may change between languages but each must appear as often.
'use strict';
const { escape_controls } = require('../../lint/escape.js');
const { warning } = require('../findings.js');

const rule = 'placeholders';

// ICU MessageFormat arguments: {name}, and the name of {count, plural, ...} and its kin.
const icu_argument = /\{\s*(\w+)\s*[,}]/g;

// A function from a value to its placeholders in order of appearance. A custom pattern's
// placeholder is its whole match; an ICU argument is shown as {name}.
function placeholder_reader(pattern) {
  if (!pattern) return (value) => Array.from(value.matchAll(icu_argument), (match) => `{${match[1]}}`);
  return (value) => Array.from(value.matchAll(pattern), (match) => match[0]).filter((text) => text !== '');
}

function same_multiset(a, b) {
  if (a.length !== b.length) return false;
  const sorted_b = [...b].sort();
  return [...a].sort().every((item, i) => item === sorted_b[i]);
}

const listing = (placeholders) => (placeholders.length === 0 ? 'none' : escape_controls(placeholders.join(', ')));

function placeholder_findings(file, definitions, reference, placeholders_of) {
  const findings = [];
  for (const [key, entry] of definitions) {
    const reference_entry = reference.definitions.get(key);
    if (reference_entry === undefined) continue;
    const expected = placeholders_of(reference_entry.value);
    const actual = placeholders_of(entry.value);
    if (same_multiset(expected, actual)) continue;
    const message = `placeholders ${listing(expected)} in the reference, ${listing(actual)} here`;
    findings.push(warning(file, entry, rule, message));
  }
  return findings;
}

module.exports = { placeholder_reader, placeholder_findings };
