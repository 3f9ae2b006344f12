#!/usr/bin/env node
// The korvath command's entry: runs the command line and exits with its status.
'use strict';
const { run, Outcome } = require('../lib/cli/main.js');
const { watch_output } = require('../lib/cli/output.js');

const outcome = new Outcome();
watch_output(outcome);

run(process.argv.slice(2), outcome).then(() => {
  process.exitCode = outcome.status;
});
