// Catalogues for the hardening tests, and what a reader must find in them, worked out here
// without the module: one entry per line, two spaces of indent, values with a few escapes.
'use strict';

function key_of(i) {
  return `key.${i}`;
}

// The raw value as written between its quotes, and its decoded form.
function raw_value_of(i) {
  return i % 3 === 0 ? `caf\\u00e9 \\"${i}\\"\\n` : `value ${i} ü`;
}
function value_of(i) {
  return i % 3 === 0 ? `café "${i}"\n` : `value ${i} ü`;
}

function make_catalogue(count) {
  const lines = [];
  for (let i = 0; i < count; i += 1) lines.push(`  "${key_of(i)}": "${raw_value_of(i)}"`);
  return `{\n${lines.join(',\n')}\n}\n`;
}

// [key, value, line, col] of entry i: line 1 holds the brace; the value's first byte follows
// two spaces, the quoted key, a colon, a space and the opening quote.
function expected_row(i) {
  return [key_of(i), value_of(i), i + 2, Buffer.byteLength(key_of(i)) + 7];
}

function expected_rows(count) {
  return Array.from({ length: count }, (_, i) => expected_row(i));
}

function rows_of(messages) {
  return messages.map((m) => [m.key, m.value, m.line, m.col]);
}

module.exports = { make_catalogue, expected_row, expected_rows, rows_of };
