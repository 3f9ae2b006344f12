// A value whose placeholders differ from those of the reference's value at the same path: a
// translation that drops or invents one breaks the formatting at run time. By default each
// placeholder need only appear (ICU plural branches repeat {count}, and languages have more or
// fewer branches); with `placeholderCount` each must appear as often as in the reference.
'use strict';
const { escape_controls } = require('../escape.js');
const { value_range } = require('../entries.js');

// ICU MessageFormat arguments: {name}, and the name of {count, plural, ...} and its kin.
const icu_argument = /\{\s*(\w+)\s*[,}]/g;

// A function from a value to its placeholders in order of appearance. A custom pattern's
// placeholder is its whole match; an ICU argument is shown as {name}.
function placeholder_reader(placeholder) {
  if (placeholder === undefined || placeholder === null) {
    return (value) => Array.from(value.matchAll(icu_argument), (match) => `{${match[1]}}`);
  }
  const source = placeholder instanceof RegExp ? placeholder.source : String(placeholder);
  const flags = placeholder instanceof RegExp ? placeholder.flags : '';
  const pattern = new RegExp(source, flags.includes('g') ? flags : `${flags}g`);
  return (value) => Array.from(value.matchAll(pattern), (match) => match[0]).filter((text) => text !== '');
}

const distinct = (placeholders) => [...new Set(placeholders)];

function same_multiset(a, b) {
  if (a.length !== b.length) return false;
  const sorted_b = [...b].sort();
  return [...a].sort().every((item, i) => item === sorted_b[i]);
}

const listing = (placeholders) => (placeholders.length === 0 ? 'none' : escape_controls(placeholders.join(', ')));

module.exports = {
  name: 'placeholders',
  severity: 'warning',
  check({ reference, definitions, options }, report) {
    if (!reference) return;
    const read = placeholder_reader(options.placeholder);
    const shown = options.placeholderCount ? (placeholders) => placeholders : distinct;
    const in_reference = definitions.reference();
    for (const [id, entry] of definitions.own()) {
      const reference_entry = in_reference.get(id);
      if (reference_entry === undefined) continue;
      const expected = shown(read(reference_entry.value));
      const actual = shown(read(entry.value));
      // Distinct lists in order of first appearance are equal as sets when they are equal as multisets.
      if (same_multiset(expected, actual)) continue;
      report(value_range(entry), `placeholders ${listing(expected)} in the reference, ${listing(actual)} here`, entry);
    }
  },
};
