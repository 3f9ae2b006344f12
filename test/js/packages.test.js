// The published packages as scripts/pack-all.js lays them out: one version for all, the fields by
// which package managers choose the platform package, and the load errors where none is there.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { root, run_node } = require('./helpers/addons');
const { platform_packages, package_for } = require(path.join(root, 'lib', 'platform-packages'));
const { main_manifest, platform_manifest, workspace_manifest, source_manifest } = require(path.join(root, 'scripts', 'pack-all'));

const main = require(path.join(root, 'package.json'));

test('every package has the main package version, and the main one pins each platform package to it', () => {
  const published = main_manifest();
  assert.equal(published.version, main.version);
  assert.deepEqual(published.optionalDependencies, Object.fromEntries(platform_packages.map((pkg) => [pkg.name, main.version])));
  for (const pkg of platform_packages) assert.equal(platform_manifest(pkg).version, main.version, pkg.name);
  assert.equal(source_manifest().version, main.version);
  for (const workspace of main.workspaces || []) {
    const file = path.join(root, workspace, 'package.json');
    if (!fs.existsSync(file)) continue;
    const workspace_json = require(file);
    assert.equal(workspace_json.version, main.version, workspace);
    // The checkout links the workspace to the module by path; what is published names the version.
    const published_workspace = workspace_manifest(workspace_json);
    if (workspace_json.dependencies?.[main.name]) assert.equal(published_workspace.dependencies[main.name], main.version, workspace);
    assert.ok(!Object.values(published_workspace.dependencies || {}).some((range) => range.startsWith('file:')), workspace);
    assert.equal(published_workspace.scripts, undefined, workspace);
  }
});

test('what users install runs no script and carries no sources; the source archive builds at install', () => {
  const published = main_manifest();
  assert.equal(published.scripts, undefined);
  assert.equal(published.private, undefined);
  assert.equal(published.os, undefined, 'the main package installs everywhere');
  assert.ok(!published.files.some((file) => /^(src|cmake|third_party|scripts|prebuilds)\b|CMakeLists/.test(file)), published.files.join());
  for (const pkg of platform_packages) {
    const manifest = platform_manifest(pkg);
    assert.equal(manifest.scripts, undefined);
    assert.equal(manifest.main, 'korvath.node');
    assert.equal(manifest.preferUnplugged, true, 'yarn PnP must unpack a binary');
  }
  const source = source_manifest();
  assert.deepEqual(source.scripts, { install: 'node scripts/install.js' });
  assert.equal(source.optionalDependencies, undefined);
  assert.deepEqual(source.bundleDependencies.sort(), Object.keys(source.dependencies).sort());
});

test('each platform has one package, chosen by os, cpu and C library', () => {
  const cases = [
    ['linux', 'x64', 'glibc', 'korvath-linux-x64'],
    ['linux', 'arm64', 'glibc', 'korvath-linux-arm64'],
    ['win32', 'x64', undefined, 'korvath-win32-x64'],
    ['darwin', 'x64', undefined, 'korvath-darwin-x64'],
    ['darwin', 'arm64', undefined, 'korvath-darwin-arm64'],
    ['win32', 'arm64', undefined, undefined],
    ['linux', 'x64', 'musl', 'korvath-linux-x64-musl'],
    ['linux', 'arm64', 'musl', 'korvath-linux-arm64-musl'],
    ['linux', 'riscv64', 'glibc', undefined],
    ['freebsd', 'x64', undefined, undefined],
  ];
  for (const [platform, arch, libc, name] of cases) assert.equal(package_for(platform, arch, libc)?.name, name, `${platform}-${arch} ${libc}`);
  for (const pkg of platform_packages) {
    const manifest = platform_manifest(pkg);
    assert.deepEqual([manifest.os, manifest.cpu, manifest.libc], [[pkg.os], [pkg.cpu], pkg.libc ? [pkg.libc] : undefined], pkg.name);
    assert.equal(package_for(pkg.os, pkg.cpu, pkg.libc), pkg);
  }
});

// index.js and lib/ copied into a folder with no build and no platform package.
function installed_without_binary(t, package_json) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-no-binary-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.copyFileSync(path.join(root, 'index.js'), path.join(dir, 'index.js'));
  fs.cpSync(path.join(root, 'lib'), path.join(dir, 'lib'), { recursive: true });
  if (package_json) fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify(package_json));
  return dir;
}

test('without its platform package the load error says what is missing, or names the Bundling section', (t) => {
  const platform = package_for();
  if (!platform) return t.skip(`no package is published for ${process.platform}-${process.arch}`);
  const cases = [
    [{ name: 'korvath', version: main.version }, new RegExp(`is in the package ${platform.name}, which is not installed; it is an optional dependency of korvath: install without --omit=optional.*clone the repository and run \`npm install\` there`)],
    [undefined, new RegExp(`its package ${platform.name} is not found from there, as when korvath is bundled: .*the section "Bundling" of korvath's README`)],
  ];
  for (const [package_json, message] of cases) {
    const dir = installed_without_binary(t, package_json);
    const result = run_node(`require(${JSON.stringify(dir)})`);
    assert.equal(result.status, 1, result.stderr);
    assert.match(result.stderr, message);
  }
});
