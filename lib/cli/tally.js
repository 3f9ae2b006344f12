// The summary of the checks: how many findings of each severity, over how many catalogues.
'use strict';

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

module.exports = { Tally };
