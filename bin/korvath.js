#!/usr/bin/env node
// The korvath command's entry: runs the command line and exits with its status.
'use strict';
const { run, Outcome } = require('../lib/cli/main.js');

const outcome = new Outcome();

// The reader of a pipe may go away early (`korvath *.json | head`): stop quietly, as other
// command-line tools do, instead of dying with a stack trace.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (error) => {
    if (error.code === 'EPIPE') process.exit(outcome.status);
    throw error;
  });
}

run(process.argv.slice(2), outcome).then(() => {
  process.exitCode = outcome.status;
});
