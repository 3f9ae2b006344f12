// What the rules ask of a catalogue's entries: one identity per path, the first definition of
// each, and the ranges of an entry's key and value.
'use strict';

// Paths are compared segment by segment, decoded: {"a": {"b": ...}} and {"a.b": ...} are two
// paths that print as one key, and an array's element 0 is not a member named "0". A path of
// member names without NUL is its names joined by NUL, unless that starts with "[" (cheaper to
// make than JSON); any other path is its JSON text, which starts with "[" and holds no raw NUL,
// so the two kinds never meet.
function path_id(entry) {
  const path = entry.path;
  let id = '';
  for (let i = 0; i < path.length; i += 1) {
    const segment = path[i];
    if (typeof segment !== 'string' || segment.includes('\0')) return JSON.stringify(path);
    id = i === 0 ? segment : `${id}\0${segment}`;
  }
  return path.length === 0 || id.startsWith('[') ? JSON.stringify(path) : id;
}

// The first definition of every path, in source order, and every later definition with the first
// it repeats, in one pass: a path's id is made once per entry.
function definitions(entries) {
  const first = new Map();
  const repeats = [];
  for (let i = 0; i < entries.length; i += 1) {
    const entry = entries[i];
    const id = path_id(entry);
    const earlier = first.get(id);
    if (earlier === undefined) first.set(id, entry);
    else repeats.push({ entry, first: earlier });
  }
  return { first, repeats };
}

const key_range = (entry) => ({ line: entry.keyLine, col: entry.keyCol, endLine: entry.keyEndLine, endCol: entry.keyEndCol });
const value_range = (entry) => ({ line: entry.line, col: entry.col, endLine: entry.endLine, endCol: entry.endCol });

module.exports = { path_id, definitions, key_range, value_range };
