// The module under load and abuse: threads entering and dying together, hundreds of thousands
// of collected instances, and inputs that are huge, hostile or odd. Each scenario runs in a
// node process of its own, so a crash shows as a signal here instead of ending the runner.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { run_node } = require('./helpers/addons');
const os_errors = require('./helpers/os_errors');

const windows = process.platform === 'win32';

const hardening = path.join(__dirname, 'hardening');

function assert_clean_exit(result) {
  assert.equal(result.error, undefined, String(result.error));
  assert.equal(result.signal, null, `killed by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
}

function run_script(script, args = [], node_args = []) {
  const result = spawnSync(process.execPath, [...node_args, path.join(hardening, script), ...args], {
    encoding: 'utf8',
    timeout: 300_000,
    maxBuffer: 16 * 1024 * 1024,
  });
  assert_clean_exit(result);
  return JSON.parse(result.stdout);
}

test('workers entering together, some terminated mid-parse, while the main thread parses', () => {
  const summary = run_script('workers-under-load.js');
  assert.ok(summary.main_rounds >= 10);
  assert.ok(summary.main_right, 'the main thread read wrong entries or foreign instances');
  const steady = { code: 0, error: null, right: true, own_class: true, clone_is_plain: true };
  assert.deepEqual(summary.steady, Array(summary.steady.length).fill(steady));
  assert.deepEqual(summary.late, steady, 'a worker that loads the module after the terminations');
  for (const doomed of summary.doomed) {
    assert.ok(doomed.parsing, 'a doomed worker never started parsing');
    assert.equal(doomed.error, null);
    assert.equal(doomed.code, 1, 'terminate() gives exit code 1');
  }
});

test('dropped instances are finalised and their memory is reused', () => {
  const { before, peaks, afters, sampled, finalised } = run_script('memory.js', ['drop'], ['--expose-gc']);
  // One instance in a thousand was watched; the last one of the last round may still be held.
  assert.ok(finalised >= sampled * 0.9, `only ${finalised} of ${sampled} watched instances were finalised`);
  // The first cycle leaves the heaps grown (neither V8 nor the allocator hands every page back
  // at once); after that, cycles must reuse what the dropped records freed. `afters` is the
  // memory outside the JavaScript heap, where records live: kept records would add the whole
  // native part of a peak, about 60% of it, per cycle: 2.4 peaks over the four cycles measured.
  // The allocator's retained pages still swing by up to half a peak between cycles on Node 26.
  const cycle_growth = peaks[0] - before;
  const allowed = Math.max(32, 0.6 * cycle_growth);
  const drift = afters[afters.length - 1] - afters[1];
  assert.ok(drift < allowed, `memory outside the JavaScript heap went on growing by ${drift} MiB over ${afters.length - 2} cycles of ` +
    `300 000 instances (each cycle peaks ${cycle_growth} MiB above the start; samples ${afters})`);
});

test('parsing the same catalogue for a long while keeps memory flat', () => {
  const { samples } = run_script('memory.js', ['loop'], ['--expose-gc']);
  const half = samples.length / 2;
  const early = Math.max(...samples.slice(0, half));
  const late = Math.max(...samples.slice(half));
  // A million instances pass between the halves: 32 bytes kept for each would add 32 MiB.
  assert.ok(late - early < 32, `memory outside the JS heap grew from ${early} to ${late} MiB (samples ${samples})`);
});

// Hosts from Node 18.19 and 20.10 on run the finalisers of the module during the collection
// that finds their instances dead; older ones only once the event loop turns.
const [major, minor] = process.versions.node.split('.').map(Number);
const finalises_during_collection = major > 20 || (major === 20 && minor >= 10) || (major === 18 && minor >= 19);

test('a loop that never yields gets the records of dropped results back', {
  skip: !finalises_during_collection && 'this Node runs finalisers only from the event loop',
}, () => {
  const { rss } = run_script('memory.js', ['no-yield'], ['--expose-gc']);
  // Each round makes 200 000 instances; records kept until the loop turns add about what the
  // first round grew by, every round. Freed at each collection, the later rounds reuse them.
  const first_round = rss[1] - rss[0];
  const growth = rss[rss.length - 1] - Math.max(rss[1], rss[2]);
  assert.ok(growth < Math.max(96, 2 * first_round),
    `resident memory grew by ${growth} MiB over rounds 2 to 8 (first round ${first_round} MiB; samples ${rss})`);
});

// Each case runs in a fresh process: `korvath` is the package, `kit` is hardening/case-kit.js.
// The process must exit cleanly and the module must still parse right after the case.
function run_case(body) {
  const result = run_node(`
    const korvath = require(root);
    const kit = require(${JSON.stringify(path.join(hardening, 'case-kit.js'))});
    kit.report(korvath, (${body})(korvath, kit));
  `, { args: ['--max-old-space-size=8192'] });
  assert_clean_exit(result);
  const { summary, healthy } = JSON.parse(result.stdout);
  assert.ok(healthy, 'the module no longer parses right after the case');
  return summary;
}

const cases = [
  {
    name: 'a 256 MiB catalogue string',
    body: ({ parseJson }, { rows }) => {
      const padding = ('\n' + ' '.repeat(1023)).repeat(256 * 1024);
      const text = `{"head": "a",${padding}"tail": "z"}`;
      return { mib: Math.floor(text.length / 1048576), rows: rows(parseJson(text)) };
    },
    // 262 144 newlines of padding; the tail's line then starts with 1023 spaces.
    expect: { mib: 256, rows: [['head', 'a', 1, 10], ['tail', 'z', 262145, 1032]] },
  },
  {
    name: 'a value of one million backslashes',
    body: ({ parseJson }) => {
      const run = '\\'.repeat(1_000_000);
      const even = parseJson(`{"a": "${run}", "b": "c"}`);
      // One more backslash escapes the closing quote: the value runs on to the next quote.
      const odd = parseJson(`{"a": "${run}\\", "b": "c"}`);
      return {
        even: even.map((m) => [m.key, m.value === '\\'.repeat(500_000) ? 'half' : m.value.length]),
        odd: odd.map((m) => [m.key, m.value === '\\'.repeat(500_000) + '", ' ? 'half, then `", `' : m.value.length]),
      };
    },
    expect: { even: [['a', 'half'], ['b', 1]], odd: [['a', 'half, then `", `']] },
  },
  {
    name: 'a value with an escape at every byte',
    body: ({ parseJson }) => {
      const raw = '\\n\\t\\"\\\\\\/\\b\\f\\r\\u00e9\\u20AC\\uD83D\\uDE00'.repeat(50_000);
      const [m, after] = parseJson(`{"a": "${raw}", "b": "c"}`);
      return { same_as_json: m.value === JSON.parse(`"${raw}"`), after: [after.key, after.value] };
    },
    expect: { same_as_json: true, after: ['b', 'c'] },
  },
  {
    name: 'a catalogue of one million entries',
    body: ({ parseJson }, { rows }) => {
      const { make_catalogue, expected_row } = require(`${root}/test/js/hardening/catalogue`);
      const messages = parseJson(make_catalogue(1_000_000));
      const probes = [0, 1, 2, 524_287, 999_999];
      return {
        length: messages.length,
        right: probes.every((i) => JSON.stringify(rows([messages[i]])[0]) === JSON.stringify(expected_row(i))),
      };
    },
    expect: { length: 1_000_000, right: true },
  },
  {
    name: 'a FIFO and /dev/null as files',
    body: ({ parseJsonFile }, { rows, temp_dir }) => {
      const { execFileSync, spawn } = require('node:child_process');
      const fifo = `${temp_dir()}/catalogue.fifo`;
      execFileSync('mkfifo', [fifo]);
      // The writer opens its end while this thread blocks in the read of the other.
      spawn('sh', ['-c', `printf '{"a": "b",\\n "c": "d"}' > '${fifo}'`], { stdio: 'ignore' });
      return { fifo: rows(parseJsonFile(fifo)), dev_null: parseJsonFile('/dev/null').length };
    },
    // A FIFO reports no size; it is read to its end all the same.
    expect: { fifo: [['a', 'b', 1, 7], ['c', 'd', 2, 7]], dev_null: 0 },
    skip: windows && 'FIFOs made by mkfifo and /dev/null are POSIX ones',
  },
  {
    name: 'a path that is a symlink loop',
    body: ({ parseJsonFile }, { outcome, temp_dir }) => {
      const fs = require('node:fs');
      const dir = temp_dir();
      fs.symlinkSync(`${dir}/loop`, `${dir}/loop`);
      fs.symlinkSync(`${dir}/pong`, `${dir}/ping`);
      fs.symlinkSync(`${dir}/ping`, `${dir}/pong`);
      return [outcome(() => parseJsonFile(`${dir}/loop`)), outcome(() => parseJsonFile(`${dir}/ping`))];
    },
    expect: Array(2).fill({
      threw: { name: 'Error', code: 'GenericFailure', message: 'Too many levels of symbolic links (os error 40)' },
    }),
    skip: windows && 'a link that points at itself is a POSIX symbolic link',
  },
  {
    name: 'a relative path after process.chdir',
    body: ({ parseJsonFile }, { rows, outcome, temp_dir }) => {
      const fs = require('node:fs');
      const first = temp_dir();
      const second = temp_dir();
      fs.writeFileSync(`${first}/catalogue.json`, '{"here": "first"}');
      fs.mkdirSync(`${second}/sub`);
      fs.writeFileSync(`${second}/sub/catalogue.json`, '{"here": "second"}');
      process.chdir(first);
      const in_first = rows(parseJsonFile('catalogue.json'));
      process.chdir(`${second}/sub`);
      // The same name now means the second directory's file: nothing is resolved in advance.
      return {
        in_first,
        in_second: rows(parseJsonFile('catalogue.json')),
        dotted: rows(parseJsonFile('../sub/./catalogue.json')),
        missing: outcome(() => parseJsonFile('../catalogue.json')),
      };
    },
    expect: {
      in_first: [['here', 'first', 1, 10]],
      in_second: [['here', 'second', 1, 10]],
      dotted: [['here', 'second', 1, 10]],
      missing: { threw: { name: 'Error', code: 'GenericFailure', message: os_errors.missing.message } },
    },
  },
  {
    name: 'Proxy arguments, a revoked one included',
    body: ({ parseJson, parseJsonFile }, { outcome }) => {
      const { proxy: revoked, revoke } = Proxy.revocable({}, {});
      revoke();
      const trap_error = new Error('trap');
      const trapping = new Proxy({}, { get() { throw trap_error; } });
      const [m] = parseJson('{"a": "b"}');
      const getter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(m), 'key').get;
      return {
        plain: outcome(() => parseJson(new Proxy({ x: 1 }, {}))).threw,
        array_file: outcome(() => parseJsonFile(new Proxy(['x'], {}))).threw.message,
        string_object: outcome(() => parseJson(new Proxy(new String('{"a": "b"}'), {}))).threw.code,
        revoked: outcome(() => parseJson(revoked)).threw.name,
        trapping: outcome(() => parseJson(trapping), trap_error).threw.same,
        as_receiver: outcome(() => getter.call(new Proxy(m, {}))).threw.message,
        assigned: [outcome(() => { m.key = new Proxy({}, {}); }).threw.code,
          outcome(() => { m.line = new Proxy({}, {}); }).threw.code, m.key, m.line],
      };
    },
    expect: {
      plain: {
        name: 'Error',
        code: 'StringExpected',
        message: 'Failed to convert JavaScript value `Object {"x":1}` into native UTF-8 string',
      },
      array_file: 'Failed to convert JavaScript value `Object ["x"]` into native UTF-8 string',
      string_object: 'StringExpected',
      // JSON.stringify of a revoked proxy throws; that TypeError is what the caller gets.
      revoked: 'TypeError',
      trapping: true,
      as_receiver: 'Failed to unwrap exclusive reference of `Message` type from napi value',
      assigned: ['StringExpected', 'NumberExpected', 'a', 1],
    },
  },
  {
    name: 'objects whose getters throw',
    body: ({ parseJson, parseJsonFile }, { outcome }) => {
      const boom = new Error('boom');
      const getter_object = { get field() { throw boom; } };
      const to_json_getter = { get toJSON() { throw boom; } };
      const named = function named() {};
      Object.defineProperty(named, 'name', { get() { throw boom; } });
      const [m] = parseJson('{"a": "b"}');
      return {
        field: outcome(() => parseJson(getter_object), boom).threw.same,
        to_json: outcome(() => parseJsonFile(to_json_getter), boom).threw.same,
        function_name: outcome(() => parseJson(named), boom).threw.same,
        setter: [outcome(() => { m.value = getter_object; }, boom).threw.same, m.value],
      };
    },
    expect: { field: true, to_json: true, function_name: true, setter: [true, 'b'] },
  },
  {
    name: 'strings with lone surrogates',
    body: ({ parseJson, parseJsonFile }, { rows, outcome }) => {
      const [m] = parseJson('{"k": "v"}');
      m.key = 'x\uD83D';
      return {
        // Converted to UTF-8 with each lone surrogate replaced by U+FFFD, positions in bytes.
        text: rows(parseJson('{"a\uD800": "x\uDC00y", "\uDFFF": "\uD83D\uDE00\uD83D"}')),
        assigned: m.key,
        path: outcome(() => parseJsonFile('/nonexistent-korvath-dir/\uD800.json')).threw,
        // An escaped lone surrogate is a malformed escape: the walk ends without an error.
        escaped: parseJson('{"a": "b", "c": "\\uD800", "d": "e"}').length,
      };
    },
    expect: {
      text: [['a\uFFFD', 'x\uFFFDy', 1, 10], ['\uFFFD', '\uD83D\uDE00\uFFFD', 1, 26]],
      assigned: 'x\uFFFD',
      path: { name: 'Error', code: 'GenericFailure', message: os_errors.missing_folder.message },
      escaped: 1,
    },
  },
];

for (const { name, body, expect, skip } of cases) {
  test(`bad input: ${name}`, { skip }, () => {
    assert.deepEqual(run_case(body), expect);
  });
}
