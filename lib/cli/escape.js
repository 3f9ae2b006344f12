// Escaping for one-line output: every printed entry and finding stays on its own line.
'use strict';

const named_escapes = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '\\': '\\\\' };
// C0 and C1 controls, DEL, and the two separators that editors and terminals may break lines at.
const unsafe_in_text = /[\\\u0000-\u001f\u007f-\u009f\u2028\u2029]/g;
const line_breakers = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g;

function escape_char(c) {
  return named_escapes[c] ?? `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
}

// Backslashes are escaped too, so the printed text maps back to exactly one string.
function escape_text(text) {
  return text.replace(unsafe_in_text, escape_char);
}

// For text that keeps its backslashes: file names, which must still name the file, and keys and
// source excerpts, which are shown as they are written in the catalogue.
function escape_controls(text) {
  return text.replace(line_breakers, escape_char);
}

module.exports = { escape_text, escape_controls };
