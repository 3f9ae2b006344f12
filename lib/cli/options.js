// The command line: its options, its usage text, and the combinations it refuses.
'use strict';
const { parseArgs } = require('node:util');

const usage = `Usage: korvath [options] FILE...

Prints every entry of every catalogue FILE, one per line:
  FILE:LINE:COL: KEY = VALUE
LINE is 1-based; COL is the 1-based byte column of the value's opening quote. A nested
KEY is its path joined by dots.
Newlines, control characters and backslashes in keys and values are shown escaped
(\\n, \\t, \\\\, \\u001b, ...), so every entry stays on one line.
FILE - reads standard input; a directory stands for the *.json files under it, in sorted
order (node_modules and folders whose name starts with a dot are skipped).

Options:
  --json            print JSON Lines: {"file","key","value","line","col"}, or with the
                    checks below {"file","line","col","severity","rule","message"}
  --key KEY         only the entries of KEY (repeatable); exit 1 if no file defines it
  --count           print the number of entries per file (after --key)

Checks, reported as FILE:LINE:COL: error|warning: MESSAGE [rule]:
  --check           errors: keys defined twice, values that are not strings, and where
                    a file stops being JSON
  --duplicates      only the duplicate-key errors of --check
  --flat            errors: members that hold a nested object or an array
  --against REF     warnings: keys missing from a file or not in the reference catalogue
                    REF, and values whose placeholders differ from REF's; a directory REF
                    holds the reference of each file at the same path under it
  --placeholder RE  the placeholder syntax, a regular expression (default: ICU {name})
  --placeholder-count
                    each placeholder must appear as often as in REF (default: at all)
  --warnings-as-errors
                    exit 1 on warnings too
  -h, --help        print this help
  -V, --version     print the version

Exit status: 0 on success, 1 if --key matched nothing or a check reported an error,
2 if a file could not be read (the other files are still processed), the output could
not be written, or the command line is wrong.
`;

const options = {
  json: { type: 'boolean' },
  key: { type: 'string', multiple: true },
  count: { type: 'boolean' },
  check: { type: 'boolean' },
  duplicates: { type: 'boolean' },
  flat: { type: 'boolean' },
  against: { type: 'string' },
  placeholder: { type: 'string' },
  'placeholder-count': { type: 'boolean' },
  'warnings-as-errors': { type: 'boolean' },
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean', short: 'V' },
};

function compile_placeholder(source) {
  try {
    return { pattern: new RegExp(source, 'g') };
  } catch (error) {
    return { problem: `--placeholder: ${error.message}` };
  }
}

// The first thing wrong with the combination of options, or null.
function combination_problem(values, files) {
  const checks = values.check || values.duplicates || values.flat || values.against !== undefined;
  if (values.count && checks) return '--count cannot be combined with --check, --duplicates, --flat or --against';
  if (values.placeholder !== undefined && values.against === undefined) return '--placeholder needs --against';
  if (values['placeholder-count'] && values.against === undefined) return '--placeholder-count needs --against';
  if (files.length === 0) return 'no catalogue file given';
  const stdin_readers = files.filter((file) => file === '-').length + (values.against === '-' ? 1 : 0);
  if (stdin_readers > 1) return 'standard input (-) can be read only once';
  return null;
}

// { values, files, placeholder } or { problem } for a command line that cannot run.
function parse_command_line(argv) {
  let parsed;
  try {
    parsed = parseArgs({ args: argv, options, allowPositionals: true, strict: true });
  } catch (error) {
    return { problem: error.message };
  }
  const { values, positionals: files } = parsed;
  if (values.help || values.version) return { values, files };
  const problem = combination_problem(values, files);
  if (problem) return { problem };
  if (values.placeholder === undefined) return { values, files };
  const placeholder = compile_placeholder(values.placeholder);
  if (placeholder.problem) return { problem: placeholder.problem };
  return { values, files, placeholder: placeholder.pattern };
}

module.exports = { parse_command_line, usage };
