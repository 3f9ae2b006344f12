'use strict';
// The addon must load wherever official Node runs on Linux: with glibc 2.28 or newer and no
// other library (scripts/check-linkage.js reads its dynamic section and symbol versions).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { root, foreign_addon_path } = require('./helpers/addons');
const { check_linkage } = require('../../scripts/check-linkage');

// The addon of the platform under test: the cross test scripts name its build tree.
const addon_path = path.resolve(root, process.env.KORVATH_CROSS_BUILD || 'build/release', 'korvath.node');
const pe_dll = process.platform === 'win32' && 'the Windows addon is a DLL: scripts/test-win32.sh checks the DLLs it imports';

test('the addon needs the C library alone, no symbol newer than GLIBC_2.28, and exports only its entry and its version', { skip: pe_dll }, () => {
  const report = check_linkage(addon_path);
  assert.deepEqual(report.problems, []);
  assert.ok(report.needed.includes('libc.so.6'), `needs ${report.needed.join(' ')}`);
  assert.deepEqual(report.exported, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});

test('the check refuses an addon that imports unversioned symbols', {
  skip: pe_dll || (!fs.existsSync(foreign_addon_path) && 'the test-only addons are not built'),
}, () => {
  // The test-only addon calls Node-API directly, leaving those symbols for the host to define.
  const { problems } = check_linkage(foreign_addon_path);
  assert.ok(problems.some((p) => /^imports napi_\w+ \(no version\)$/.test(p)), problems.join('\n'));
});
