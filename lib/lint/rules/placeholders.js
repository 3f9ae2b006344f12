// A value whose placeholders differ from those of the reference's value at the same path: a
// translation that drops or invents one breaks the formatting at run time. By default each
// placeholder need only appear (ICU plural branches repeat {count}, and languages have more or
// fewer branches); with `placeholderCount` each must appear as often as in the reference.
'use strict';
const { escape_controls } = require('../escape.js');
const { value_range } = require('../entries.js');

// ICU MessageFormat arguments: {name}, and the name of {count, plural, ...} and its kin.
const icu_argument = /\{\s*(\w+)\s*[,}]/g;

const no_placeholders = Object.freeze([]);

// A function from a value to its placeholders in order of appearance. A custom pattern's
// placeholder is its whole match; an ICU argument is shown as {name}.
function placeholder_reader(placeholder) {
  if (placeholder === undefined || placeholder === null) {
    return (value) => {
      // Most values hold no argument at all; an argument needs a brace.
      if (!value.includes('{')) return no_placeholders;
      const found = [];
      icu_argument.lastIndex = 0;
      for (let match; (match = icu_argument.exec(value)) !== null; ) found.push(`{${match[1]}}`);
      return found;
    };
  }
  const source = placeholder instanceof RegExp ? placeholder.source : String(placeholder);
  const flags = placeholder instanceof RegExp ? placeholder.flags : '';
  const pattern = new RegExp(source, flags.includes('g') ? flags : `${flags}g`);
  return (value) => Array.from(value.matchAll(pattern), (match) => match[0]).filter((text) => text !== '');
}

function distinct(placeholders) {
  if (placeholders.length < 2) return placeholders;
  return [...new Set(placeholders)];
}

// A list's items sorted, for comparing as multisets; lists of one or none are their own.
const sorted = (placeholders) => (placeholders.length < 2 ? placeholders : [...placeholders].sort());

function same_items(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

const listing = (placeholders) => (placeholders.length === 0 ? 'none' : escape_controls(placeholders.join(', ')));

// What the reference's values hold, read once per reference and way of reading however many
// catalogues are compared with it: path id -> { value, shown, sorted }.
const reference_placeholders = new WeakMap();

function reading_key(options) {
  const { placeholder } = options;
  const how = placeholder === undefined || placeholder === null ? 'icu' : placeholder instanceof RegExp ? `/${placeholder.source}/${placeholder.flags}` : `'${String(placeholder)}'`;
  return `${options.placeholderCount ? 'count' : 'set'} ${how}`;
}

function read_reference(in_reference, options, read, shown) {
  let by_reading = reference_placeholders.get(in_reference);
  if (by_reading === undefined) reference_placeholders.set(in_reference, (by_reading = new Map()));
  const key = reading_key(options);
  let by_id = by_reading.get(key);
  if (by_id === undefined) {
    by_id = new Map();
    for (const [id, entry] of in_reference) {
      const placeholders = shown(read(entry.value));
      by_id.set(id, { value: entry.value, shown: placeholders, sorted: sorted(placeholders) });
    }
    by_reading.set(key, by_id);
  }
  return by_id;
}

module.exports = {
  name: 'placeholders',
  severity: 'warning',
  check({ reference, definitions, options }, report) {
    if (!reference) return;
    const read = placeholder_reader(options.placeholder);
    const shown = options.placeholderCount ? (placeholders) => placeholders : distinct;
    const in_reference = read_reference(definitions.reference(), options, read, shown);
    for (const [id, entry] of definitions.own()) {
      const expected = in_reference.get(id);
      if (expected === undefined) continue;
      const value = entry.value;
      // Reading is a function of the value alone: an untranslated value has the reference's placeholders.
      if (value === expected.value) continue;
      const actual = shown(read(value));
      // Distinct lists in order of first appearance are equal as sets when they are equal as multisets.
      if (same_items(expected.sorted, sorted(actual))) continue;
      report(value_range(entry), `placeholders ${listing(expected.shown)} in the reference, ${listing(actual)} here`, entry);
    }
  },
};
