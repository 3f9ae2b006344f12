// Text edits of a catalogue, in the client's position encoding: add a key (into the object that
// already holds its parent path, writing the missing levels), remove an entry with its comma,
// rename an entry's key. They work on the bytes the entries were read from.
'use strict';

const WHITESPACE = new Set([0x20, 0x09, 0x0a, 0x0d]);

function common_prefix(a, b) {
  let length = 0;
  while (length < a.length && length < b.length && a[length] === b[length]) length += 1;
  return length;
}

// The member text for the path's rest: `"a": {"b": "value"}`.
function member_text(rest, value) {
  let inner = JSON.stringify(value);
  for (let i = rest.length - 1; i > 0; i -= 1) inner = `{${JSON.stringify(String(rest[i]))}: ${inner}}`;
  return `${JSON.stringify(String(rest[0]))}: ${inner}`;
}

function leading_whitespace(bytes) {
  let length = 0;
  while (length < bytes.length && (bytes[length] === 0x20 || bytes[length] === 0x09)) length += 1;
  return bytes.subarray(0, length).toString('utf8');
}

function point(catalogue, offset, encoding) {
  const { line, col } = catalogue.text.line_col_of(offset);
  return catalogue.text.to_client(line, col, encoding);
}

// A text edit adding `key_path` (segments) = value. The new member goes after the last string
// entry directly inside the deepest object that already holds a prefix of the path, so that no
// object is written twice; with none, right after the root's opening brace.
function insert_key_edit(catalogue, key_path, value, encoding) {
  let best = null;
  let best_depth = -1;
  for (const entry of catalogue.entries) {
    const path = entry.path;
    if (typeof path[path.length - 1] !== 'string') continue;
    const depth = common_prefix(path, key_path);
    if (depth >= key_path.length || path.length !== depth + 1) continue;
    if (depth >= best_depth) {
      best = entry;
      best_depth = depth;
    }
  }
  if (best !== null) {
    const indent = leading_whitespace(catalogue.text.line_bytes(best.keyLine - 1));
    const at = catalogue.text.to_client(best.endLine, best.endCol, encoding);
    return { range: { start: at, end: at }, newText: `,\n${indent}${member_text(key_path.slice(best_depth), value)}` };
  }
  const bytes = catalogue.text.bytes;
  const brace = bytes.indexOf(0x7b);
  if (brace === -1) return null;
  let next = brace + 1;
  while (next < bytes.length && WHITESPACE.has(bytes[next])) next += 1;
  const empty = bytes[next] === 0x7d;
  const at = point(catalogue, brace + 1, encoding);
  return { range: { start: at, end: at }, newText: `\n  ${member_text(key_path, value)}${empty ? '\n' : ','}` };
}

// A text edit removing an entry's member, with the comma that separates it from a neighbour.
function remove_entry_edit(catalogue, entry, encoding) {
  const bytes = catalogue.text.bytes;
  let start = catalogue.text.offset_of(entry.keyLine, entry.keyCol);
  let end = catalogue.text.offset_of(entry.endLine, entry.endCol);
  let after = end;
  while (after < bytes.length && WHITESPACE.has(bytes[after])) after += 1;
  if (bytes[after] === 0x2c) {
    end = after + 1;
    while (end < bytes.length && WHITESPACE.has(bytes[end])) end += 1;
  } else {
    let before = start - 1;
    while (before >= 0 && WHITESPACE.has(bytes[before])) before -= 1;
    if (bytes[before] === 0x2c) start = before;
  }
  return { range: { start: point(catalogue, start, encoding), end: point(catalogue, end, encoding) }, newText: '' };
}

// A text edit giving an entry a new key, or an error message. In a nested catalogue only the last
// segment is written in the entry's member, so the new key must keep the entry's parent path.
function rename_entry_edit(catalogue, entry, new_key, separator, encoding) {
  const path = entry.path;
  if (typeof path[path.length - 1] !== 'string') return { error: `"${entry.key}" is an array element, whose key is the array's` };
  let written = new_key;
  if (path.length > 1) {
    const parent = path.slice(0, -1).join(separator) + separator;
    if (!new_key.startsWith(parent) || new_key.length === parent.length || new_key.slice(parent.length).includes(separator)) {
      return { error: `"${entry.key}" is nested in ${catalogue.file}: a new key must keep its parent "${parent.slice(0, -separator.length)}"` };
    }
    written = new_key.slice(parent.length);
  }
  return { edit: { range: catalogue.key_range(entry, encoding), newText: JSON.stringify(written) } };
}

module.exports = { insert_key_edit, remove_entry_edit, rename_entry_edit };
