// The files of the JS suite (test/js/*.test.js), sorted, relative to the checkout. The shell
// test scripts get them one a line from `node scripts/js-test-files.js [--without-allocator-check]`.
//
// `without_allocator_check` leaves out allocator.test.js, which watches this machine's dynamic
// linker bind the release addon's allocation calls to the mimalloc linked into it: a sanitizer
// build allocates from the system by design, and an emulated addon is not bound by this machine.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

function js_test_files({ without_allocator_check = false } = {}) {
  return fs.readdirSync(path.join(root, 'test', 'js'))
    .filter((name) => name.endsWith('.test.js') && !(without_allocator_check && name === 'allocator.test.js'))
    .sort()
    .map((name) => path.join('test', 'js', name));
}

module.exports = { js_test_files };

if (require.main === module) {
  const without_allocator_check = process.argv.includes('--without-allocator-check');
  for (const file of js_test_files({ without_allocator_check })) console.log(file);
}
