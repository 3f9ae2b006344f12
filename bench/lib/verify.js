'use strict';
// The result check that runs before any contender is timed: a fast wrong answer must not win.
// Every contender, the module included, is held against the same true entries.

const { visit: jsonc_visit } = require('jsonc-parser');
const { make_position_finder } = require('./positions');

class MismatchError extends Error {}

function fail(input, contender, message) {
  throw new MismatchError(`${contender}: wrong result on ${input.name}: ${message}`);
}

function show(entry) {
  return JSON.stringify(entry);
}

// `reference` holds the true entries; `entries` a contender's, in the same shape.
function check_against(input, contender_id, reference, entries, { positions, in_order = true }) {
  if (entries.length !== reference.length) {
    fail(input, contender_id, `${entries.length} entries, expected ${reference.length}`);
  }
  if (!in_order) {
    // Object.entries puts integer-like keys first: compare as a map.
    const by_key = new Map(reference.map((e) => [e.key, e.value]));
    for (const entry of entries) {
      if (!by_key.has(entry.key)) fail(input, contender_id, `unexpected key ${show(entry.key)}`);
      if (by_key.get(entry.key) !== entry.value) {
        fail(input, contender_id, `value of ${show(entry.key)} is ${show(entry.value)}, expected ${show(by_key.get(entry.key))}`);
      }
    }
    return;
  }
  for (let i = 0; i < reference.length; i++) {
    const want = reference[i];
    const got = entries[i];
    if (got.key !== want.key || got.value !== want.value) {
      fail(input, contender_id, `entry ${i} is ${show({ key: got.key, value: got.value })}, expected ${show({ key: want.key, value: want.value })}`);
    }
    if (positions && (got.line !== want.line || got.col !== want.col)) {
      fail(input, contender_id, `entry ${i} (${show(want.key)}) at ${got.line}:${got.col}, expected ${want.line}:${want.col}`);
    }
  }
}

// The true entries of a catalogue, in source order: keys and values decoded, positions from
// the reference conversion of each value's quote offset. jsonc-parser finds the offsets and
// JSON.parse confirms the content.
function true_entries(input, json_entries) {
  const position_of = make_position_finder(input.text);
  const entries = [];
  let key = '';
  let raw_key = '';
  jsonc_visit(input.text, {
    onObjectProperty(property, offset, length) {
      key = property;
      // The module takes a key as it stands between its quotes, escapes undecoded.
      raw_key = input.text.slice(offset + 1, offset + length - 1);
    },
    onLiteralValue(value, offset) {
      if (typeof value !== 'string') return;
      entries.push({ key, value, raw_key, ...position_of(offset) });
    },
  });
  check_against(input, 'reference entries (against JSON.parse)', json_entries, entries, { positions: false, in_order: false });
  return entries;
}

// The module's keys are raw text, so they are held against the raw key, and everything else
// against the true entries.
function check_module_entries(input, contender_id, truth, entries) {
  if (entries.length !== truth.length) fail(input, contender_id, `${entries.length} entries, expected ${truth.length}`);
  const as_truth = entries.map((m, i) => ({
    key: m.key === truth[i].raw_key ? truth[i].key : m.key,
    value: m.value,
    line: m.line,
    col: m.col,
  }));
  check_against(input, contender_id, truth, as_truth, { positions: true });
}

module.exports = { MismatchError, check_against, true_entries, check_module_entries };
