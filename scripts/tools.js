#!/usr/bin/env node
// The tools of the registry and bundler tests (package managers, bundlers, vsce),
// pinned with their sha512 by scripts/tools/package-lock.json and installed from the npm
// registry with `npm ci` into the cache outside the clone ($KORVATH_CACHE/tools-<hash of the
// lock>/), once: a contributor's `npm install` does not fetch them.
//
//   node scripts/tools.js          installs them where missing and prints the folder
'use strict';
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { cache_dir } = require('./cache-dir');

const kit = path.join(__dirname, 'tools');

// The folder whose node_modules holds the tools, installed first where missing.
function tools_dir() {
  const lock = fs.readFileSync(path.join(kit, 'package-lock.json'));
  const dir = path.join(cache_dir(), `tools-${crypto.createHash('sha256').update(lock).digest('hex').slice(0, 16)}`);
  const done = path.join(dir, '.installed');
  if (fs.existsSync(done)) return dir;
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  for (const file of ['package.json', 'package-lock.json']) fs.copyFileSync(path.join(kit, file), path.join(dir, file));
  console.error(`tools: installing the pinned test tools into ${dir}`);
  const result = spawnSync('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error', '--userconfig', '/dev/null'], { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'] });
  if (result.error || result.status !== 0) throw new Error(`npm ci of the test tools in ${dir} failed`);
  fs.writeFileSync(done, '');
  return dir;
}

module.exports = { tools_dir };

if (require.main === module) {
  try {
    console.log(tools_dir());
  } catch (error) {
    console.error(`tools: ${error.message}`);
    process.exit(1);
  }
}
