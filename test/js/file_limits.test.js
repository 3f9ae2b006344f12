// Files too large to read, and memory that cannot be had for one, fail the call and leave the
// process and the module working. The memory cases run in a node process of their own under an
// address-space limit (`ulimit -v`) just above what that process holds after loading the
// module, so that the file's bytes are what no longer fits.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { root } = require('./helpers/addons');

const too_large = {
  code: 'GenericFailure',
  message: 'file is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)',
};
const out_of_memory = { code: 'GenericFailure', message: 'out of memory' };

// Every outcome as [path, code, message], then whether the module still reads right.
const probe = `
const { parseJson, parseJsonFile } = require(root);
const outcomes = JSON.parse(process.argv[1]).map((file) => {
  try {
    return [file, 'read', parseJsonFile(file).length];
  } catch (error) {
    return [file, error.code, error.message];
  }
});
const healthy = parseJson('{"a": "b"}')[0]?.value === 'b';
const status = process.platform === 'linux' ? require('node:fs').readFileSync('/proc/self/status', 'utf8') : '';
const vm_kib = Number(/VmPeak:\\s+(\\d+)/.exec(status)?.[1]);
process.stdout.write(JSON.stringify({ outcomes, healthy, vm_kib }));
`;

function run_probe(files, limit_kib) {
  const script = `const root = ${JSON.stringify(root)};\n${probe}`;
  const node = [process.execPath, '-e', script, JSON.stringify(files)];
  const [command, args] = limit_kib === undefined
    ? [node[0], node.slice(1)]
    : ['sh', ['-c', `ulimit -v ${limit_kib} && exec "$0" "$@"`, ...node]];
  const result = spawnSync(command, args, {
    encoding: 'utf8',
    timeout: 120_000,
    // Under AddressSanitizer (scripts/test-asan.sh) a failed allocation must answer null too.
    env: { ...process.env, ASAN_OPTIONS: [process.env.ASAN_OPTIONS, 'allocator_may_return_null=1'].filter(Boolean).join(':') },
  });
  assert.equal(result.signal, null, `killed by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

const linux = process.platform === 'linux';

test('files of 4 GiB or more are refused before they are read, and memory that cannot be had is an error', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-limits-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const sparse = (name, size) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, '');
    fs.truncateSync(file, size);
    return file;
  };
  const largest = sparse('largest.json', 2 ** 32 - 1);
  const four_gib = sparse('four-gib.json', 2 ** 32);
  const hundred_gib = sparse('hundred-gib.json', 100 * 2 ** 30);
  const small = path.join(dir, 'small.json');
  fs.writeFileSync(small, '{"k": "v"}');

  // Refused at once from the reported size, with no limit: nothing is read or reserved.
  const unlimited = run_probe([four_gib, hundred_gib]);
  assert.deepEqual(unlimited.outcomes, [
    [four_gib, too_large.code, too_large.message],
    [hundred_gib, too_large.code, too_large.message],
  ]);

  await t.test('under an address-space limit', {
    skip: (!linux && 'address-space limits (ulimit -v) and /dev/zero as used here are Linux ones') ||
      (process.env.KORVATH_EMULATED && 'the limit would bind the emulator, and its shell cannot start the emulated node'),
  }, () => {
    // 256 MiB above what the process reaches with the module loaded: the file's bytes do not fit.
    const limit = unlimited.vm_kib + 256 * 1024;
    const files = ['/dev/zero', '/dev/urandom', '/dev/full', largest, hundred_gib, small];
    const limited = run_probe(files, limit);
    assert.deepEqual(limited.outcomes, [
      ...['/dev/zero', '/dev/urandom', '/dev/full'].map((file) => [file, out_of_memory.code, out_of_memory.message]),
      // One byte below the limit of size: refused for memory, not for size.
      [largest, out_of_memory.code, out_of_memory.message],
      [hundred_gib, too_large.code, too_large.message],
      [small, 'read', 1],
    ]);
    assert.ok(limited.healthy, 'the module reads wrong after running out of memory');
  });
});
