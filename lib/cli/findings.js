// Findings of the checks: one record each, printed as editors' and CI's problem matchers read
// them (FILE:LINE:COL: SEVERITY: MESSAGE [RULE]) or as JSON Lines.
'use strict';
const { escape_controls } = require('../lint/escape.js');

function finding(file, position, severity, rule, message) {
  return { file, line: position.line, col: position.col, severity, rule, message };
}

const error = (file, position, rule, message) => finding(file, position, 'error', rule, message);
const warning = (file, position, rule, message) => finding(file, position, 'warning', rule, message);

function by_position(a, b) {
  return a.line - b.line || a.col - b.col;
}

function format_finding(record, json) {
  if (json) return JSON.stringify(record);
  const { file, line, col, severity, rule, message } = record;
  return `${escape_controls(file)}:${line}:${col}: ${severity}: ${message} [${rule}]`;
}

// How many findings of each severity have been printed, over how many catalogues.
class Tally {
  errors = 0;
  warnings = 0;
  files = 0;

  count(records) {
    for (const record of records) {
      if (record.severity === 'error') this.errors += 1;
      else this.warnings += 1;
    }
  }

  fails(warnings_as_errors) {
    return this.errors > 0 || (warnings_as_errors && this.warnings > 0);
  }

  // `korvath: 3 errors, 1 warning in 12 files`, or null when there is nothing to sum up.
  summary() {
    if (this.errors === 0 && this.warnings === 0) return null;
    const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
    return `korvath: ${plural(this.errors, 'error')}, ${plural(this.warnings, 'warning')} in ${plural(this.files, 'file')}`;
  }
}

module.exports = { error, warning, by_position, format_finding, Tally };
