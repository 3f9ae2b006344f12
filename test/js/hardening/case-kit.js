// Helpers for the bad-input cases of hardening.test.js, each of which runs in a node process
// of its own (see run_case there) so that a crash, or a case's memory, stays out of the runner.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function rows(messages) {
  return messages.map((m) => [m.key, m.value, m.line, m.col]);
}

// What a call did: its value, or what it threw, with `same` telling whether the thrown value
// is the very object `expected` (when one is given).
function outcome(call, expected) {
  try {
    return { value: call() };
  } catch (error) {
    const described = error instanceof Error
      ? { name: error.name, code: error.code, message: error.message }
      : { value: String(error) };
    if (expected !== undefined) described.same = error === expected;
    return { threw: described };
  }
}

// A fresh directory, removed when the process exits.
function temp_dir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-hardening-'));
  process.on('exit', () => {
    // Windows removes no folder that is a process's working directory.
    if (process.platform === 'win32') process.chdir(os.tmpdir());
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return dir;
}

// Prints the case's summary and whether the module still parses right afterwards.
function report(korvath, summary) {
  const after = rows(korvath.parseJson('{"a": "b", "c": "\\u00e9"}'));
  const healthy = JSON.stringify(after) === JSON.stringify([['a', 'b', 1, 7], ['c', 'é', 1, 17]]);
  process.stdout.write(JSON.stringify({ summary, healthy }));
}

module.exports = { rows, outcome, temp_dir, report };
