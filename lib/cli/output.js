// What the command prints, in the one form the command line chose (text lines or JSON Lines), and
// how it reaches standard output: in blocks, so that no string grows past what V8 can hold however
// many lines there are, and with a failed write ending the command with one line and status 2.
'use strict';
const { escape_text, escape_controls } = require('../lint/escape.js');
const { exit_bad_input } = require('./outcome.js');

const text_format = {
  entry: (file, { key, value, line, col }) => `${escape_controls(file)}:${line}:${col}: ${escape_text(key)} = ${escape_text(value)}`,
  count: (file, count) => `${escape_controls(file)}: ${count}`,
  finding: ({ file, line, col, severity, rule, message }) => `${escape_controls(file)}:${line}:${col}: ${severity}: ${message} [${rule}]`,
};

const json_format = {
  entry: (file, { key, value, line, col }) => JSON.stringify({ file, key, value, line, col }),
  count: (file, count) => JSON.stringify({ file, count }),
  finding: ({ file, line, col, severity, rule, message }) => JSON.stringify({ file, line, col, severity, rule, message }),
};

const block_size = 1 << 20;

class Output {
  #format;
  #lines = [];
  #size = 0;

  constructor(json) {
    this.#format = json ? json_format : text_format;
  }

  entry(file, entry) {
    this.#add(this.#format.entry(file, entry));
  }

  count(file, count) {
    this.#add(this.#format.count(file, count));
  }

  finding(finding) {
    this.#add(this.#format.finding(finding));
  }

  #add(line) {
    this.#lines.push(line);
    this.#size += line.length + 1;
    if (this.#size >= block_size) this.flush();
  }

  flush() {
    if (this.#lines.length === 0) return;
    process.stdout.write(`${this.#lines.join('\n')}\n`);
    this.#lines = [];
    this.#size = 0;
  }
}

// A write to standard output fails after the call that made it (>/dev/full: ENOSPC). The reader of
// a pipe may also go away early (`korvath *.json | head`): then the command stops quietly with the
// status it had reached, as other command-line tools do.
function watch_output(outcome) {
  process.stdout.on('error', (error) => {
    if (error.code !== 'EPIPE') {
      process.stderr.write(`korvath: cannot write the output: ${error.message}\n`);
      outcome.raise(exit_bad_input);
    }
    process.exit(outcome.status);
  });
  process.stderr.on('error', (error) => {
    if (error.code !== 'EPIPE') outcome.raise(exit_bad_input);
    process.exit(outcome.status);
  });
}

module.exports = { Output, watch_output };
