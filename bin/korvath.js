#!/usr/bin/env node
// The korvath command: lists, looks up, counts and lints the entries of message catalogues,
// with the positions that parseJsonFile reports (1-based lines, 1-based byte columns).
'use strict';
const { parseArgs } = require('node:util');

const exit_ok = 0;
const exit_check_failed = 1; // --key matched nothing, or --duplicates found some
const exit_bad_input = 2; // a file could not be read, or the command line is wrong

const usage = `Usage: korvath [options] FILE...

Prints every entry of every catalogue FILE, one per line:
  FILE:LINE:COL: KEY = VALUE
LINE is 1-based; COL is the 1-based byte column of the value's opening quote.
Newlines, control characters and backslashes in keys and values are shown escaped
(\\n, \\t, \\\\, \\u001b, ...), so every entry stays on one line.

Options:
  --json            print JSON Lines: {"file","key","value","line","col"}
  --key KEY         only the entries of KEY (repeatable); exit 1 if no file defines it
  --duplicates      only keys defined more than once in a file, with every position;
                    exit 1 if there is any
  --count           print the number of entries per file (after --key)
  -h, --help        print this help
  -V, --version     print the version

Exit status: 0 on success, 1 as told above, 2 if a file could not be read
(the other files are still processed) or the command line is wrong.
`;

const options = {
  json: { type: 'boolean' },
  key: { type: 'string', multiple: true },
  duplicates: { type: 'boolean' },
  count: { type: 'boolean' },
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean', short: 'V' },
};

const named_escapes = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '\\': '\\\\' };
// C0 and C1 controls, DEL, and the two separators that editors and terminals may break lines at.
const unsafe_in_text = /[\\\u0000-\u001f\u007f-\u009f\u2028\u2029]/g;
const unsafe_in_file_name = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g;

function escape_char(c) {
  return named_escapes[c] ?? `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
}

// Backslashes are escaped too, so the printed text maps back to exactly one string.
function escape_text(text) {
  return text.replace(unsafe_in_text, escape_char);
}

// A file name keeps its backslashes so that it still names the file; only line breakers go.
function escape_file_name(file) {
  return file.replace(unsafe_in_file_name, escape_char);
}

function read_entries(korvath, file) {
  // Each accessor crosses into the native module, so every field is read once.
  return korvath.parseJsonFile(file).map((message) => ({
    key: message.key,
    value: message.value,
    line: message.line,
    col: message.col,
  }));
}

// Entries whose key occurs more than once, grouped by key in the order of each key's first
// definition, each group in source order.
function duplicate_groups(entries) {
  const by_key = new Map();
  for (const entry of entries) {
    const group = by_key.get(entry.key);
    if (group) group.push(entry);
    else by_key.set(entry.key, [entry]);
  }
  return [...by_key.values()].filter((group) => group.length > 1);
}

function entry_line(file, entry, json) {
  if (json) {
    return JSON.stringify({ file, key: entry.key, value: entry.value, line: entry.line, col: entry.col });
  }
  return `${escape_file_name(file)}:${entry.line}:${entry.col}: ${escape_text(entry.key)} = ${escape_text(entry.value)}`;
}

function file_lines(file, entries, args) {
  if (args.count) {
    return [args.json ? JSON.stringify({ file, count: entries.length }) : `${escape_file_name(file)}: ${entries.length}`];
  }
  if (!args.duplicates) return entries.map((entry) => entry_line(file, entry, args.json));
  const lines = [];
  for (const group of duplicate_groups(entries)) {
    group.forEach((entry, i) => {
      if (args.json) {
        lines.push(entry_line(file, entry, true));
      } else {
        const where = `${escape_file_name(file)}:${entry.line}:${entry.col}`;
        lines.push(`${where}: duplicate ${i + 1} of ${group.length}: ${escape_text(entry.key)} = ${escape_text(entry.value)}`);
      }
    });
  }
  return lines;
}

function describe_failure(error) {
  const message = error instanceof Error ? error.message : String(error);
  const code = error instanceof Error && typeof error.code === 'string' ? ` [${error.code}]` : '';
  return `${message}${code}`;
}

// Lets a pending stdout 'error' (EPIPE once the reader has gone) be handled before more is written.
function next_turn() {
  return new Promise((resolve) => setImmediate(resolve));
}

// Worst outcome so far; kept outside run() so that an early EPIPE exit still reports it.
let status = exit_ok;

async function run(argv) {
  let parsed;
  try {
    parsed = parseArgs({ args: argv, options, allowPositionals: true, strict: true });
  } catch (error) {
    process.stderr.write(`korvath: ${error.message}\nTry 'korvath --help'.\n`);
    return exit_bad_input;
  }
  const args = parsed.values;
  const files = parsed.positionals;
  if (args.help) {
    process.stdout.write(usage);
    return exit_ok;
  }
  if (args.version) {
    process.stdout.write(`korvath ${require('../package.json').version}\n`);
    return exit_ok;
  }
  if (args.count && args.duplicates) {
    process.stderr.write("korvath: --count and --duplicates cannot be combined\nTry 'korvath --help'.\n");
    return exit_bad_input;
  }
  if (files.length === 0) {
    process.stderr.write("korvath: no catalogue file given\nTry 'korvath --help'.\n");
    return exit_bad_input;
  }

  let korvath;
  try {
    korvath = require('../index.js');
  } catch (error) {
    process.stderr.write(`korvath: cannot load the native module: ${describe_failure(error)}\n`);
    return exit_bad_input;
  }

  const wanted_keys = args.key ? new Set(args.key) : null;
  const found_keys = new Set();
  for (const file of files) {
    let entries;
    try {
      entries = read_entries(korvath, file);
    } catch (error) {
      process.stderr.write(`korvath: ${escape_file_name(file)}: ${describe_failure(error)}\n`);
      status = exit_bad_input;
      continue;
    }
    if (wanted_keys) {
      entries = entries.filter((entry) => wanted_keys.has(entry.key));
      for (const entry of entries) found_keys.add(entry.key);
    }
    const lines = file_lines(file, entries, args);
    if (args.duplicates && lines.length > 0 && status === exit_ok) status = exit_check_failed;
    if (lines.length > 0) process.stdout.write(`${lines.join('\n')}\n`);
    await next_turn();
  }

  if (wanted_keys) {
    for (const key of wanted_keys) {
      if (found_keys.has(key)) continue;
      process.stderr.write(`korvath: no file defines the key ${escape_text(key)}\n`);
      if (status === exit_ok) status = exit_check_failed;
    }
  }
  return status;
}

// The reader of a pipe may go away early (`korvath *.json | head`): stop quietly, as other
// command-line tools do, instead of dying with a stack trace.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (error) => {
    if (error.code === 'EPIPE') process.exit(status);
    throw error;
  });
}

run(process.argv.slice(2)).then((final_status) => {
  process.exitCode = final_status;
});
