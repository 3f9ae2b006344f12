// The korvath command: lists, looks up, counts and checks the entries of message catalogues,
// with the positions the module reports (1-based lines, 1-based byte columns).
'use strict';
const { parse_command_line, usage } = require('./options.js');
const { expand_inputs, read_catalogue, describe_failure, stdin_name } = require('./inputs.js');
const { escape_text, escape_controls } = require('../lint/escape.js');
const { listing_lines } = require('./listing.js');
const { lint_catalogue, reference_from } = require('./lint.js');
const { format_finding, Tally } = require('./findings.js');
const { placeholder_reader } = require('./rules/placeholders.js');

const exit_ok = 0;
const exit_check_failed = 1; // --key matched nothing, or a check reported an error
const exit_bad_input = 2; // a file could not be read, or the command line is wrong

// The worst status reached so far; the caller keeps it so that an early exit can still report it.
class Outcome {
  status = exit_ok;

  raise(status) {
    this.status = Math.max(this.status, status);
  }
}

// Lets a pending stdout 'error' (EPIPE once the reader has gone) be handled before more is written,
// and hosts that finalise from the event loop free the previous file's records.
function next_turn() {
  return new Promise((resolve) => setImmediate(resolve));
}

function write_lines(lines) {
  if (lines.length > 0) process.stdout.write(`${lines.join('\n')}\n`);
}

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

// What the checks need from the command line, or null in the listing modes.
function lint_plan(values, placeholder, wanted, korvath, outcome) {
  const plan = {
    check: values.check === true,
    duplicates: values.duplicates === true,
    reference: null,
    placeholders_of: placeholder_reader(placeholder),
    wanted,
  };
  if (!plan.check && !plan.duplicates && values.against === undefined) return null;
  if (values.against !== undefined) {
    // The reference is one catalogue: a directory is read as a file, and the module says why it cannot be.
    const source = values.against === '-' ? { name: stdin_name, stdin: true } : { name: values.against, path: values.against };
    const catalogue = read_catalogue(korvath, source, true);
    if (catalogue.failure) report_unreadable(catalogue, outcome);
    else plan.reference = reference_from(catalogue, plan.wanted);
  }
  return plan;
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
  const plan = lint_plan(values, placeholder, wanted, korvath, outcome);
  const tally = new Tally();
  const found_keys = new Set();
  for (const source of expand_inputs(files)) {
    const catalogue = read_catalogue(korvath, source, plan !== null);
    if (catalogue.failure) {
      report_unreadable(catalogue, outcome);
      continue;
    }
    if (wanted_keys) for (const entry of catalogue.entries) if (wanted(entry)) found_keys.add(entry.key);
    if (plan) {
      const findings = lint_catalogue(catalogue, plan);
      tally.files += 1;
      tally.count(findings);
      if (tally.fails(values['warnings-as-errors'])) outcome.raise(exit_check_failed);
      write_lines(findings.map((record) => format_finding(record, values.json)));
    } else {
      write_lines(listing_lines(catalogue.name, catalogue.entries.filter(wanted), values));
    }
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
