// What the rules ask of a catalogue's entries: one identity per path, the first definition of
// each, and the ranges of an entry's key and value.
'use strict';

// Paths are compared segment by segment, decoded: {"a": {"b": ...}} and {"a.b": ...} are two
// paths that print as one key, and an array's element 0 is not a member named "0".
const path_id = (entry) => JSON.stringify(entry.path);

// The first definition of every path, in source order.
function first_definitions(entries) {
  const first_by_path = new Map();
  for (const entry of entries) {
    const id = path_id(entry);
    if (!first_by_path.has(id)) first_by_path.set(id, entry);
  }
  return first_by_path;
}

const key_range = (entry) => ({ line: entry.keyLine, col: entry.keyCol, endLine: entry.keyEndLine, endCol: entry.keyEndCol });
const value_range = (entry) => ({ line: entry.line, col: entry.col, endLine: entry.endLine, endCol: entry.endCol });

module.exports = { path_id, first_definitions, key_range, value_range };
