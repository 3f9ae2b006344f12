'use strict';
// The addon keeps its own data in mimalloc, which is linked into it and called through mi_*
// only: it defines no malloc or free of its own. This records how the allocation functions
// really resolve inside node: every binding the dynamic linker makes is reported
// (LD_DEBUG=bindings, made eager with LD_BIND_NOW so that nothing is left for later), and none
// of the standard ones may land in the addon, whose mimalloc blocks glibc's free must never see
// (nor mimalloc's free glibc's).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { addon_path, run_node } = require('./helpers/addons');

const standard_allocation = /^(malloc|free|calloc|realloc|reallocarray|posix_memalign|aligned_alloc|memalign|valloc|pvalloc|malloc_usable_size|_Znw|_Zna|_Zdl|_Zda)/;
const libc = /\/libc\.so\.6$/;

function bindings() {
  const result = run_node(
    `const { parseJson } = require(root);
     const messages = parseJson('{"a": "b", "c": "d"}');
     messages[0].key = 'x'.repeat(100);
     if (messages[0].key.length !== 100 || messages[1].value !== 'd') process.exit(3);`,
    { env: { LD_DEBUG: 'bindings', LD_BIND_NOW: '1' } },
  );
  assert.equal(result.status, 0, result.stderr.slice(-2000));
  const line = /binding file (\S+) \[\d+\] to (\S+) \[\d+\]: normal symbol `([^']+)'/;
  return result.stderr.split('\n').flatMap((text) => {
    const match = line.exec(text);
    return match ? [{ from: match[1], to: match[2], symbol: match[3] }] : [];
  });
}

test('the addon has mimalloc inside, and malloc/free resolve to glibc everywhere', () => {
  const all = bindings();
  const addon = path.resolve(addon_path);
  const from_addon = all.filter((b) => b.from === addon);
  assert.ok(from_addon.length > 0, 'the dynamic linker reported no binding of the addon');

  // Its own data: mimalloc's functions are the addon's own, never looked up elsewhere.
  assert.deepEqual(from_addon.filter((b) => /^mi_/.test(b.symbol)), [], 'the addon imports mimalloc functions');
  // Any standard allocation function the addon itself calls comes from glibc (for the rule
  // that its own data never goes there, only the C++ runtime linked into it calls one).
  for (const b of from_addon.filter((b) => standard_allocation.test(b.symbol))) {
    assert.match(b.to, libc, `the addon's ${b.symbol} binds to ${b.to}`);
  }

  // Node's, and every library's, standard allocation functions stay with glibc (or node's own
  // definition): none resolves into the addon.
  const allocation = all.filter((b) => standard_allocation.test(b.symbol));
  assert.ok(allocation.some((b) => b.symbol === 'malloc' && path.basename(b.from) === 'node'),
    'no binding of node\'s malloc was reported');
  assert.deepEqual(allocation.filter((b) => b.to === addon), [], 'standard allocation functions bound to the addon');
  for (const b of allocation.filter((b) => /^(malloc|free|calloc|realloc)$/.test(b.symbol))) {
    assert.ok(libc.test(b.to) || path.basename(b.to) === 'node', `${b.from}: ${b.symbol} binds to ${b.to}`);
  }
});
