#!/usr/bin/env node
// Checks that a built addon loads wherever official Node runs on Linux: it may need the C library
// alone (with the libraries glibc before 2.34 kept apart: libpthread, libdl, libm, and the dynamic
// loader), no glibc symbol version newer than 2.28, nothing of libstdc++ or libgcc, and it may
// export its entry, napi_register_module_v1, and the Node-API version it asks for,
// node_api_module_get_api_version_v1, and nothing else. It reads the ELF file with readelf (binutils),
// so it checks an addon built for any architecture.
//
//   node scripts/check-linkage.js [--musl] [FILE...]    (default build/release/korvath.node)
//
// Prints what the addon needs and exits 1 with every problem found.
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const GLIBC_BASELINE = '2.28';
const ALLOWED_LIBRARIES = /^(libc\.so\.6|libpthread\.so\.0|libdl\.so\.2|libm\.so\.6|ld-linux[-\w]*\.so\.\d+)$/;
// Hooks that every shared object's startup code refers to weakly, with no version.
const CRT_HOOKS = new Set(['__gmon_start__', '_ITM_deregisterTMCloneTable', '_ITM_registerTMCloneTable']);
const EXPORTS = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];

function readelf(args, file) {
  const result = spawnSync('readelf', ['-W', ...args, file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (result.error) throw new Error(`cannot run readelf (binutils): ${result.error.message}`);
  if (result.status !== 0) throw new Error(`readelf ${args.join(' ')} ${file}: ${result.stderr.trim()}`);
  return result.stdout;
}

// "2.3.2" < "2.28": compared number by number.
function compare_versions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) - (y[i] ?? 0);
  }
  return 0;
}

function dynamic_symbols(file) {
  const symbols = [];
  for (const line of readelf(['--dyn-syms'], file).split('\n')) {
    // Num: Value Size Type Bind Vis Ndx Name[@VERSION (n)]
    const match = /^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\w+)\s+(\S+)/.exec(line);
    if (!match) continue;
    const [, type, bind, index, full] = match;
    const at = full.indexOf('@');
    symbols.push({
      name: at < 0 ? full : full.slice(0, at),
      version: at < 0 ? null : full.slice(at).replace(/^@+/, ''),
      defined: index !== 'UND',
      weak: bind === 'WEAK',
      type,
    });
  }
  return symbols;
}

// musl names itself libc.so to the loader (which takes that name as itself) and versions no
// symbol: an addon for it may need libc.so alone.
const MUSL_LIBRARIES = /^(libc\.so|libc\.musl-\w+\.so\.1)$/;

function check_linkage(file, { glibc = GLIBC_BASELINE, libc = 'glibc' } = {}) {
  const needed = [...readelf(['--dynamic'], file).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  if (libc === 'musl') return check_musl_linkage(file, needed);
  const required_versions = [...readelf(['--version-info'], file).matchAll(/^\s+0x[0-9a-f]+:\s+Name: (\S+)\s+Flags/gm)].map((m) => m[1]);
  const symbols = dynamic_symbols(file);
  const problems = [];

  for (const library of needed) {
    if (!ALLOWED_LIBRARIES.test(library)) problems.push(`needs ${library}`);
  }
  const glibc_versions = new Set();
  for (const version of new Set(required_versions)) {
    const match = /^GLIBC_(\d+(?:\.\d+)+)$/.exec(version);
    if (!match) {
      problems.push(`requires symbol version ${version}`);
    } else {
      glibc_versions.add(match[1]);
    }
  }
  let newest = null;
  for (const symbol of symbols.filter((s) => !s.defined && s.name !== '')) {
    const match = symbol.version && /^GLIBC_(\d+(?:\.\d+)+)/.exec(symbol.version);
    if (match) {
      if (compare_versions(match[1], glibc) > 0) problems.push(`${symbol.name}@${symbol.version} is newer than GLIBC_${glibc}`);
      if (!newest || compare_versions(match[1], newest.version) > 0) newest = { version: match[1], name: symbol.name };
    } else if (!(symbol.weak && !symbol.version && CRT_HOOKS.has(symbol.name))) {
      problems.push(`imports ${symbol.name}${symbol.version ? `@${symbol.version}` : ' (no version)'}`);
    }
  }
  const exported = symbols.filter((s) => s.defined && s.type !== 'SECTION').map((s) => s.name).sort();
  if (exported.join() !== [...EXPORTS].sort().join()) problems.push(`exports ${exported.join(', ') || 'nothing'}, not ${EXPORTS.join(', ')}`);

  const versions = [...glibc_versions].sort(compare_versions);
  return { file, needed, versions, newest, exported, problems };
}

function check_musl_linkage(file, needed) {
  const symbols = dynamic_symbols(file);
  const problems = needed.filter((library) => !MUSL_LIBRARIES.test(library)).map((library) => `needs ${library}`);
  for (const symbol of symbols.filter((s) => !s.defined && s.name !== '' && s.version)) problems.push(`imports ${symbol.name}@${symbol.version}`);
  const exported = symbols.filter((s) => s.defined && s.type !== 'SECTION').map((s) => s.name).sort();
  if (exported.join() !== [...EXPORTS].sort().join()) problems.push(`exports ${exported.join(', ') || 'nothing'}, not ${EXPORTS.join(', ')}`);
  return { file, needed, versions: [], newest: null, exported, problems, libc: 'musl' };
}

function describe(report) {
  const lines = [
    `${report.file}:`,
    `  needs:   ${report.needed.join(' ') || 'nothing'}`,
    ...(report.libc === 'musl'
      ? ['  libc:    musl (no symbol versions)']
      : [
          `  glibc:   ${report.versions.map((v) => `GLIBC_${v}`).join(' ') || 'no versioned symbol'}`,
          `  newest:  ${report.newest ? `GLIBC_${report.newest.version} (${report.newest.name})` : '-'}; the limit is GLIBC_${GLIBC_BASELINE}`,
        ]),
    `  exports: ${report.exported.join(' ')}`,
  ];
  lines.push(report.problems.length === 0 ? '  ok: self-contained' : report.problems.map((p) => `  FAIL: ${p}`).join('\n'));
  return lines.join('\n');
}

module.exports = { check_linkage, describe, GLIBC_BASELINE };

if (require.main === module) {
  const musl = process.argv.includes('--musl');
  const files = process.argv.slice(2).filter((arg) => arg !== '--musl');
  if (files.length === 0) files.push(path.join(__dirname, '..', 'build', 'release', 'korvath.node'));
  let failed = false;
  for (const file of files) {
    try {
      const report = check_linkage(file, musl ? { libc: 'musl' } : {});
      console.log(describe(report));
      failed ||= report.problems.length > 0;
    } catch (error) {
      console.error(`check-linkage: ${error.message}`);
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
}
