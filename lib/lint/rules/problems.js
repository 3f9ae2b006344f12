// The reader's problems as findings: each rule reports those of its own name, at the reader's
// position. `not-a-string`: a number, boolean, null, or an empty object or array where a message
// belongs. `syntax-error`: where the text stops being JSON; the reader returns the entries before it.
'use strict';

function problem_rule(name) {
  return {
    name,
    severity: 'error',
    check({ catalogue }, report) {
      for (const problem of catalogue.problems ?? []) {
        if (problem.rule === name) report({ line: problem.line, col: problem.col }, problem.message);
      }
    },
  };
}

module.exports = { not_a_string: problem_rule('not-a-string'), syntax_error: problem_rule('syntax-error') };
