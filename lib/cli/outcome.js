// The command's exit status: the worst outcome reached so far.
'use strict';

const exit_ok = 0;
const exit_check_failed = 1; // --key matched nothing, or a check reported an error
const exit_bad_input = 2; // a file could not be read or the output written, or the command line is wrong

// The caller keeps it, so that an early exit can still report the status reached.
class Outcome {
  status = exit_ok;

  raise(status) {
    this.status = Math.max(this.status, status);
  }
}

module.exports = { Outcome, exit_check_failed, exit_bad_input };
