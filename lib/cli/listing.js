// The listing modes: every entry as FILE:LINE:COL: KEY = VALUE (or a JSON record), or the
// number of entries per file.
'use strict';
const { escape_text, escape_controls } = require('../lint/escape.js');

function entry_line(file, entry, json) {
  if (json) return JSON.stringify({ file, key: entry.key, value: entry.value, line: entry.line, col: entry.col });
  return `${escape_controls(file)}:${entry.line}:${entry.col}: ${escape_text(entry.key)} = ${escape_text(entry.value)}`;
}

function listing_lines(file, entries, values) {
  if (values.count) {
    return [values.json ? JSON.stringify({ file, count: entries.length }) : `${escape_controls(file)}: ${entries.length}`];
  }
  return entries.map((entry) => entry_line(file, entry, values.json));
}

module.exports = { listing_lines };
