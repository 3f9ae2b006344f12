#!/usr/bin/env node
// Checks a macOS addon without a Mac, from its load commands, exports and bindings as
// llvm-objdump --macho reads them (Debian's llvm): the architecture asked for; LC_BUILD_VERSION
// for macos with a minimum of 11.0 or older; /usr/lib/libSystem.B.dylib as the only library it
// loads; napi_register_module_v1 exported; every symbol it binds taken from libSystem, so that no
// Node-API function is imported (the module looks them up in the host when it loads); and on
// arm64 a code signature, without which macOS refuses to map it.
//
//   node scripts/check-macho.js ARCH FILE...     ARCH is arm64 or x86_64
//
// Prints what each addon is and exits 1 with every problem found.
'use strict';
const { spawnSync } = require('node:child_process');

const MINIMUM_MACOS = '11.0';
const LIBSYSTEM = '/usr/lib/libSystem.B.dylib';

function objdump(args, file) {
  const result = spawnSync('llvm-objdump', ['--macho', ...args, file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (result.error) throw new Error(`cannot run llvm-objdump (Debian's llvm): ${result.error.message}`);
  if (result.status !== 0) throw new Error(`llvm-objdump --macho ${args.join(' ')} ${file}: ${result.stderr.trim()}`);
  return result.stdout;
}

function version_at_most(version, limit) {
  const [a, b] = [version, limit].map((v) => v.split('.').map(Number));
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) < (b[i] ?? 0);
  }
  return true;
}

// Each load command as its fields: { cmd: 'LC_BUILD_VERSION', platform: 'macos', ... }.
function load_commands(file) {
  const commands = [];
  for (const line of objdump(['--private-headers'], file).split('\n')) {
    const field = /^\s*(\w+) (.*)$/.exec(line);
    if (!field) continue;
    if (field[1] === 'cmd') commands.push({ cmd: field[2].trim() });
    else if (commands.length > 0 && !(field[1] in commands[commands.length - 1])) commands[commands.length - 1][field[1]] = field[2].trim();
  }
  return commands;
}

function check_macho(file, arch) {
  const problems = [];
  const header = objdump(['--private-header'], file);
  const cputype = /MH_MAGIC_64\s+(\w+)/.exec(header)?.[1];
  const expected_cpu = { arm64: 'ARM64', x86_64: 'X86_64' }[arch];
  if (cputype !== expected_cpu) problems.push(`is ${cputype ?? 'not a 64-bit Mach-O file'}, not ${expected_cpu}`);
  if (!/\bBUNDLE\b|\bDYLIB\b/.test(header)) problems.push('is neither a bundle nor a dynamic library');

  const commands = load_commands(file);
  const build = commands.find((c) => c.cmd === 'LC_BUILD_VERSION');
  if (!build) problems.push('has no LC_BUILD_VERSION');
  else {
    if (build.platform !== 'macos') problems.push(`is built for ${build.platform}, not macos`);
    if (!version_at_most(build.minos, MINIMUM_MACOS)) problems.push(`needs macOS ${build.minos}, newer than ${MINIMUM_MACOS}`);
  }
  const dylibs = commands.filter((c) => c.cmd === 'LC_LOAD_DYLIB' || c.cmd === 'LC_LOAD_WEAK_DYLIB').map((c) => c.name.replace(/ \(offset \d+\)$/, ''));
  if (dylibs.join() !== LIBSYSTEM) problems.push(`loads ${dylibs.join(', ') || 'nothing'}, not ${LIBSYSTEM} alone`);
  const signed = commands.some((c) => c.cmd === 'LC_CODE_SIGNATURE');
  if (arch === 'arm64' && !signed) problems.push('has no LC_CODE_SIGNATURE (macOS on arm64 maps no unsigned code)');

  const exported = objdump(['--exports-trie'], file).split('\n').map((line) => /^0x[0-9A-F]+\s+(\S+)/i.exec(line)?.[1]).filter(Boolean);
  if (!exported.includes('_napi_register_module_v1')) problems.push('does not export napi_register_module_v1');
  // Bind and lazy-bind tables: segment section address type [addend] dylib symbol.
  const imports = [];
  for (const line of objdump(['--bind', '--lazy-bind', '--weak-bind'], file).split('\n')) {
    const match = /^__\w+\s+__\w+\s+0x[0-9A-F]+\s+.*?(\S+)\s+(\S+)\s*$/i.exec(line);
    if (match) imports.push({ dylib: match[1], symbol: match[2] });
  }
  for (const { dylib, symbol } of imports) {
    if (/^_napi_|^_node_api_/.test(symbol)) problems.push(`imports the Node-API function ${symbol}`);
    else if (dylib !== 'libSystem') problems.push(`imports ${symbol} from ${dylib}`);
  }
  return { file, arch, cputype, minos: build?.minos, dylibs, signed, imports: imports.length, exported, problems };
}

function describe(report) {
  return [
    `${report.file}:`,
    `  ${report.cputype}, macos ${report.minos}+, loads ${report.dylibs.join(' ')}, ${report.imports} symbols bound from it${report.signed ? ', signed (ad hoc)' : ''}`,
    report.problems.length === 0 ? '  ok' : report.problems.map((p) => `  FAIL: ${p}`).join('\n'),
  ].join('\n');
}

module.exports = { check_macho, describe };

if (require.main === module) {
  const [arch, ...files] = process.argv.slice(2);
  if (!['arm64', 'x86_64'].includes(arch) || files.length === 0) {
    console.error('usage: node scripts/check-macho.js arm64|x86_64 FILE...');
    process.exit(2);
  }
  let failed = false;
  for (const file of files) {
    try {
      const report = check_macho(file, arch);
      console.log(describe(report));
      failed ||= report.problems.length > 0;
    } catch (error) {
      console.error(`check-macho: ${error.message}`);
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
}
