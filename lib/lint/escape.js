// Escaping for one-line output: every printed entry and finding stays on its own line, and reads
// in the order it is written.
'use strict';

const named_escapes = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '\\': '\\\\', '"': '\\"' };
// C0 and C1 controls, DEL, the two separators that editors and terminals may break lines at, and
// the bidirectional embeddings, overrides and isolates, which reorder how the rest of a log line reads.
const line_breakers = '\\u0000-\\u001f\\u007f-\\u009f\\u2028\\u2029\\u202a-\\u202e\\u2066-\\u2069';
const unsafe_in_text = new RegExp(`[\\\\${line_breakers}]`, 'g');
const unsafe_in_name = new RegExp(`[${line_breakers}]`, 'g');
const unsafe_in_quotes = new RegExp(`[\\\\"${line_breakers}]`, 'g');

function escape_char(c) {
  return named_escapes[c] ?? `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
}

// V8 ends the process when one replace() finds more than about 67 million matches, so a long text is
// escaped a slice at a time. No pattern matches half a surrogate pair, so any cut is safe.
const slice_length = 1 << 20;

function escape_with(text, pattern) {
  if (text.length <= slice_length) return text.replace(pattern, escape_char);
  let escaped = '';
  for (let at = 0; at < text.length; at += slice_length) escaped += text.slice(at, at + slice_length).replace(pattern, escape_char);
  return escaped;
}

// Backslashes are escaped too, so the printed text maps back to exactly one string.
function escape_text(text) {
  return escape_with(text, unsafe_in_text);
}

// For file names, which must still name the file: only what would break or reorder the line.
function escape_controls(text) {
  return escape_with(text, unsafe_in_name);
}

// A key or value between double quotes, as JSON writes it: `"a\"b"` names the key a"b.
function quoted(text) {
  return `"${escape_with(text, unsafe_in_quotes)}"`;
}

module.exports = { escape_text, escape_controls, quoted };
