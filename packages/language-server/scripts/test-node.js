#!/usr/bin/env node
// Runs the server's suite under every major version of Node it supports (npm run test:node in
// this workspace): oxc-parser asks for ^20.19 or >= 22.12, so 18 is not among them. The Node
// binaries and the run are the module's own test:node's (scripts/test-node.js of the repository).
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const { run_suite_under } = require('korvath/scripts/test-node.js');

const SUPPORTED = ['20', '22', '24', '26'];
const workspace = path.resolve(__dirname, '..');

try {
  const majors = process.argv.length > 2 ? process.argv.slice(2) : SUPPORTED;
  const tests = fs
    .readdirSync(path.join(workspace, 'test'))
    .filter((name) => name.endsWith('.test.js'))
    .sort()
    .map((name) => path.join('test', name));
  // The server the suite starts runs under the same Node (process.execPath).
  run_suite_under(majors, tests, { cwd: workspace, label: 'language-server test:node' });
} catch (error) {
  console.error(`language-server test:node: ${error.message}`);
  process.exit(1);
}
