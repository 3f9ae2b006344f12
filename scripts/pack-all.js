#!/usr/bin/env node
// Packs every package of a release into dist/, as `npm pack` makes them (npm run pack:all):
//   korvath-<version>.tgz            the module: JavaScript, declarations, the CLI and the docs, with
//                                    the platform packages as optional dependencies; no install step
//   korvath-<platform>-<version>.tgz one per platform of lib/platform-packages.js: its binary, built
//                                    twice from the pinned sources (the same bytes, or it fails)
//   <workspace>-<version>.tgz        each workspace of the repository (the language server)
//   korvath-source-<version>.tgz     the module with the C++ sources, the pinned third-party sources
//                                    and its two dependencies inside: `npm install` of it builds the
//                                    addon with no network. Not published.
// Each package is laid out in build/npm/<name>/ first, with the package.json it is published with.
//
//   node scripts/pack-all.js                      every package
//   node scripts/pack-all.js --no-binaries        packs the platform packages from the binaries
//                                                 already in build/prebuild/ (a test that built them)
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { platform_packages } = require('../lib/platform-packages');
const { prebuild_all, binary_of } = require('./prebuild');

const root = path.resolve(__dirname, '..');
const manifest = require('../package.json');
const staging = path.join(root, 'build', 'npm');
const dist = path.join(root, 'dist');

// What the source archive adds to the module's files: everything a build from source reads.
const SOURCE_FILES = [
  'src/',
  'cmake/',
  'CMakeLists.txt',
  'third_party/',
  'scripts/install.js',
  'scripts/build.js',
  'scripts/third-party.js',
  'scripts/third-party.json',
  'scripts/cache-dir.js',
];
// The licences of the code linked into each binary.
const BINARY_LICENCES = { LICENSE: 'LICENSE', 'LICENSE.mimalloc': 'third_party/mimalloc/LICENSE', 'LICENSE.simdjson': 'third_party/simdjson/LICENSE' };

// The module as users install it: the repository's package.json without what only a checkout
// uses (its scripts, its development tools, its workspaces), with one optional dependency per
// platform, each pinned to this very version.
function main_manifest(main = manifest) {
  const { scripts, devDependencies, workspaces, private: _private, ...published } = main;
  return {
    ...published,
    optionalDependencies: Object.fromEntries(platform_packages.map((pkg) => [pkg.name, main.version])),
  };
}

// A platform's package: its binary as the package's main, and the fields by which package
// managers install it only where it loads. yarn's PnP unpacks it, since no zip can be loaded.
function platform_manifest(pkg, main = manifest) {
  return {
    name: pkg.name,
    version: main.version,
    description: `The ${pkg.target} binary of korvath (${main.name}): install korvath, which depends on this package`,
    license: main.license,
    os: [pkg.os],
    cpu: [pkg.cpu],
    ...(pkg.libc ? { libc: [pkg.libc] } : {}),
    main: 'korvath.node',
    files: ['korvath.node', ...Object.keys(BINARY_LICENCES)],
    preferUnplugged: true,
    engines: main.engines,
  };
}

// A workspace as it is published: without its scripts and development tools, and with its
// dependency on the module of this checkout (`file:../..`, how a workspace reaches its root)
// pinned to this very version, which the release publishes beside it.
function workspace_manifest(workspace_json, main = manifest) {
  const { scripts, devDependencies, ...published } = workspace_json;
  const pinned = Object.entries(published.dependencies || {}).map(([name, range]) => [
    name,
    name === main.name && range.startsWith('file:') ? main.version : range,
  ]);
  return { ...published, dependencies: Object.fromEntries(pinned) };
}

// The module with its sources: it builds the addon at install time and needs no registry.
function source_manifest(main = manifest) {
  const { optionalDependencies, ...published } = main_manifest(main);
  const dependencies = { ...main.dependencies, 'node-api-headers': main.devDependencies['node-api-headers'] };
  return {
    ...published,
    files: [...main.files, ...SOURCE_FILES],
    scripts: { install: 'node scripts/install.js' },
    dependencies,
    bundleDependencies: Object.keys(dependencies),
  };
}

function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: 'utf8' });
  if (result.error) throw new Error(`cannot run ${command}: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} in ${cwd} failed:\n${(result.stderr || result.stdout).trim()}`);
  return result.stdout;
}

const npm_flags = ['--ignore-scripts', '--loglevel=error', '--no-update-notifier'];

// The files and folders of the repository that a `files` list names: paths, folders, and names
// with `*` in their last part (docs/*.md).
function listed_files(files) {
  return files.flatMap((entry) => {
    const bare = entry.replace(/\/$/, '');
    if (!bare.includes('*')) return [bare];
    const dir = path.dirname(bare);
    const pattern = new RegExp(`^${path.basename(bare).split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
    return fs.readdirSync(path.join(root, dir)).filter((name) => pattern.test(name)).map((name) => path.join(dir, name));
  });
}

function copy_into(folder, from, to) {
  fs.mkdirSync(path.dirname(path.join(folder, to)), { recursive: true });
  fs.cpSync(path.join(root, from), path.join(folder, to), { recursive: true, dereference: true });
}

// Lays out one package in build/npm/<folder> and packs it into dist/ as <file>.
function pack(folder_name, package_json, files, file) {
  const folder = path.join(staging, folder_name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  for (const [to, from] of Object.entries(files)) copy_into(folder, from, to);
  fs.writeFileSync(path.join(folder, 'package.json'), `${JSON.stringify(package_json, null, 2)}\n`);
  // Packed beside the folder first: the main package and the source archive are both korvath.
  const [report] = JSON.parse(run('npm', ['pack', '--json', '--pack-destination', staging, ...npm_flags], folder));
  const packed = path.join(dist, file);
  fs.renameSync(path.join(staging, report.filename), packed);
  console.log(`pack-all: dist/${file}: ${report.entryCount} files, ${report.size} bytes (${report.unpackedSize} unpacked)`);
  return packed;
}

function pack_all({ binaries = true } = {}) {
  const version = manifest.version;
  fs.mkdirSync(staging, { recursive: true });
  fs.rmSync(dist, { recursive: true, force: true });
  fs.mkdirSync(dist, { recursive: true });
  if (binaries) prebuild_all(platform_packages.map((pkg) => pkg.target), { reproducible: true });
  require('./third-party').ensure();

  const packed = [];
  for (const pkg of platform_packages) {
    const binary = binary_of(pkg.target);
    if (!fs.existsSync(binary)) throw new Error(`${path.relative(root, binary)} is not built: run node scripts/prebuild.js ${pkg.target}`);
    const files = { 'korvath.node': path.relative(root, binary), ...BINARY_LICENCES };
    packed.push(pack(pkg.name, platform_manifest(pkg), files, `${pkg.name}-${version}.tgz`));
  }
  const same = (files) => Object.fromEntries(files.map((file) => [file, file]));
  packed.push(pack('korvath', main_manifest(), same(listed_files(manifest.files)), `korvath-${version}.tgz`));
  for (const workspace of manifest.workspaces || []) {
    const file = path.join(root, workspace, 'package.json');
    if (!fs.existsSync(file)) continue;
    const workspace_json = JSON.parse(fs.readFileSync(file, 'utf8'));
    const files = Object.fromEntries(
      [...workspace_json.files, 'README.md'].map((entry) => [entry.replace(/\/$/, ''), path.join(workspace, entry)]),
    );
    files.LICENSE = 'LICENSE';
    const tarball = `${workspace_json.name}-${workspace_json.version}.tgz`;
    packed.push(pack(workspace_json.name, workspace_manifest(workspace_json), files, tarball));
  }
  const source = source_manifest();
  const bundled = Object.fromEntries(source.bundleDependencies.map((name) => [`node_modules/${name}`, `node_modules/${name}`]));
  packed.push(pack('korvath-source', source, { ...same(listed_files(source.files)), ...bundled }, `korvath-source-${version}.tgz`));
  return packed;
}

module.exports = { main_manifest, platform_manifest, workspace_manifest, source_manifest, pack_all };

if (require.main === module) {
  try {
    pack_all({ binaries: !process.argv.includes('--no-binaries') });
  } catch (error) {
    console.error(`pack-all: ${error.message}`);
    process.exit(1);
  }
}
