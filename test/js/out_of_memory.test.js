'use strict';
// A block for a call's text that cannot be allocated fails that call with "out of memory" and
// leaves the module working. Run in child processes under an address-space limit (`ulimit -v`)
// set relative to what a bare node process reserves at start.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const script = path.join(__dirname, 'hardening', 'out-of-memory.js');
const bash = spawnSync('bash', ['-c', 'ulimit -v unlimited'], { encoding: 'utf8' });

function reserved_kib() {
  const result = spawnSync(process.execPath, ['-e',
    'console.log(/VmPeak:\\s+(\\d+)/.exec(require("fs").readFileSync("/proc/self/status", "utf8"))[1])'], { encoding: 'utf8' });
  return Number(result.stdout);
}

// Why a run under `ulimit -v` cannot be had here, or false. AddressSanitizer maps terabytes of
// shadow memory at start, which no such limit leaves room for.
const sanitized = /asan/.test(process.env.LD_PRELOAD ?? '');
const no_limit = (bash.status !== 0 || process.platform !== 'linux') ? 'needs bash and /proc'
  : sanitized ? 'not under AddressSanitizer'
    : process.env.KORVATH_EMULATED ? 'the limit would bind the emulator, and its shell cannot start the emulated node'
      : false;

test('a text whose block cannot be allocated fails with "out of memory", and the module goes on', {
  skip: no_limit,
}, () => {
  // 1.2 GiB above a bare process: room for the caller's text, not for the module's block too
  // (a string needs about three bytes a character of it, bytes one more copy).
  const limit = reserved_kib() + 1200 * 1024;
  for (const [kind, size] of [['string', 400_000_000], ['bytes', 700_000_000]]) {
    const result = spawnSync('bash', ['-c', `ulimit -v ${limit} && exec "$0" "$@"`, process.execPath, script, kind, String(size)], {
      encoding: 'utf8',
      timeout: 120_000,
    });
    assert.equal(result.signal, null, `${kind}: killed by ${result.signal}: ${result.stderr}`);
    assert.equal(result.status, 0, `${kind}: ${result.stderr}`);
    assert.deepEqual(JSON.parse(result.stdout), {
      failure: { code: 'GenericFailure', message: 'out of memory' },
      small: [['a', 'b', 1, 7], ['c', 'd', 1, 17]],
      large: 10_000_000,
    }, kind);
  }
});

test('records that cannot be allocated fail the call with "out of memory", and the module goes on', {
  skip: no_limit,
}, () => {
  const records_script = path.join(__dirname, 'hardening', 'out-of-memory-records.js');
  const limit = reserved_kib() + 1200 * 1024;
  const result = spawnSync('bash', ['-c', `ulimit -v ${limit} && exec "$0" "$@"`, process.execPath, '--expose-gc', records_script], {
    encoding: 'utf8',
    timeout: 120_000,
  });
  assert.equal(result.signal, null, `killed by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stdout), {
    failure: { code: 'GenericFailure', message: 'out of memory' },
    kept: true,
    kept_intact: true,
    again: 64,
    small: [['a', 'b', 1, 7]],
  });
});
