// The korvath command: lists, looks up, counts and checks the entries of message catalogues,
// with the positions the module reports (1-based lines, 1-based byte columns).
'use strict';
const { constants } = require('node:buffer');
const { lint } = require('../lint');
const { escape_text, escape_controls } = require('../lint/escape.js');
const { parse_command_line, usage } = require('./options.js');
const { expand_inputs, is_directory, name_under, stdin_name } = require('./inputs.js');
const { read_catalogue, describe_failure } = require('./read.js');
const { Output } = require('./output.js');
const { Tally } = require('./tally.js');
const { Outcome, exit_check_failed, exit_bad_input } = require('./outcome.js');

// Lets a pending stdout 'error' (EPIPE once the reader has gone) be handled before more is written,
// and hosts that finalise from the event loop free the previous file's records.
function next_turn() {
  return new Promise((resolve) => setImmediate(resolve));
}

const too_long_to_print = `an entry cannot be printed: its line would be longer than a JavaScript string can be (${constants.MAX_STRING_LENGTH} characters)`;

function report_unreadable(catalogue, outcome) {
  process.stderr.write(`korvath: ${escape_controls(catalogue.name)}: ${catalogue.failure}\n`);
  outcome.raise(exit_bad_input);
}

function load_module() {
  try {
    return { korvath: require('../../index.js') };
  } catch (error) {
    return { failure: `cannot load the native module: ${describe_failure(error)}` };
  }
}

// The rules each check runs.
const check_rules = {
  check: ['syntax-error', 'not-a-string', 'duplicate-key'],
  duplicates: ['duplicate-key'],
  flat: ['not-flat'],
  against: ['extra-key', 'placeholders', 'missing-key'],
};

// The rules the command line asks for, or null in the listing modes.
function selected_rules(values) {
  const asked = Object.keys(check_rules).filter((check) => (check === 'against' ? values.against !== undefined : values[check]));
  if (asked.length === 0) return null;
  return [...new Set(asked.flatMap((check) => check_rules[check]))];
}

// A function from a source to its reference under --against ({ file, entries }, or null where there
// is none to compare with). A directory holds each file's reference at the file's path under it;
// a file is the one reference of all, read once.
function reference_finder(korvath, against, wanted, outcome) {
  if (against === undefined) return () => null;
  const reference_of = (source) => {
    const catalogue = read_catalogue(korvath, source);
    if (catalogue.failure) {
      report_unreadable(catalogue, outcome);
      return null;
    }
    return { file: catalogue.name, entries: catalogue.entries.filter(wanted) };
  };
  if (against !== '-' && is_directory(against)) {
    return (source) => {
      if (source.relative === null) {
        report_unreadable({ name: source.name, failure: `no file name to look for under the reference directory ${against}` }, outcome);
        return null;
      }
      const name = name_under(against, source.relative);
      return reference_of({ name, path: name });
    };
  }
  const reference = reference_of(against === '-' ? { name: stdin_name, stdin: true } : { name: against, path: against });
  return () => reference;
}

// Runs one command line, raising `outcome` to the worst status it reaches.
async function run(argv, outcome) {
  const command = parse_command_line(argv);
  if (command.problem) {
    process.stderr.write(`korvath: ${command.problem}\nTry 'korvath --help'.\n`);
    outcome.raise(exit_bad_input);
    return;
  }
  const { values, files, placeholder } = command;
  if (values.help) {
    process.stdout.write(usage);
    return;
  }
  if (values.version) {
    process.stdout.write(`korvath ${require('../../package.json').version}\n`);
    return;
  }

  const { korvath, failure } = load_module();
  if (failure) {
    process.stderr.write(`korvath: ${failure}\n`);
    outcome.raise(exit_bad_input);
    return;
  }

  const wanted_keys = values.key ? new Set(values.key) : null;
  const wanted = wanted_keys ? (entry) => wanted_keys.has(entry.key) : () => true;
  const rules = selected_rules(values);
  const reference_for = reference_finder(korvath, values.against, wanted, outcome);
  const lint_options = { rules, placeholder, placeholderCount: values['placeholder-count'] === true, flat: values.flat === true };
  const output = new Output(values.json === true);
  const tally = new Tally();
  const found_keys = new Set();
  for (const source of expand_inputs(files)) {
    const catalogue = read_catalogue(korvath, source);
    if (catalogue.failure) {
      report_unreadable(catalogue, outcome);
      continue;
    }
    const entries = wanted_keys ? catalogue.entries.filter(wanted) : catalogue.entries;
    if (wanted_keys) for (const entry of entries) found_keys.add(entry.key);
    try {
      if (rules) {
        const reference = reference_for(source);
        const findings = lint({ file: catalogue.name, entries, problems: catalogue.problems }, { ...lint_options, reference });
        tally.files += 1;
        tally.count(findings);
        if (tally.fails(values['warnings-as-errors'])) outcome.raise(exit_check_failed);
        for (const finding of findings) output.finding(finding);
      } else if (values.count) {
        output.count(catalogue.name, entries.length);
      } else {
        for (const entry of entries) output.entry(catalogue.name, entry);
      }
    } catch (error) {
      // An entry of hundreds of millions of characters can make a line longer than V8 lets a string be.
      if (!(error instanceof RangeError)) throw error;
      report_unreadable({ name: catalogue.name, failure: too_long_to_print }, outcome);
    }
    output.flush();
    await next_turn();
  }

  const summary = tally.summary();
  if (summary) process.stderr.write(`${summary}\n`);
  if (wanted_keys) {
    for (const key of wanted_keys) {
      if (found_keys.has(key)) continue;
      process.stderr.write(`korvath: no file defines the key ${escape_text(key)}\n`);
      outcome.raise(exit_check_failed);
    }
  }
}

module.exports = { run, Outcome };
