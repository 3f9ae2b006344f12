// Where korvath's scripts keep what they download (source archives, package lists, Node
// binaries for the tests): outside the clone, so that a fresh clone reuses them. The shell
// scripts ask for it with `node scripts/cache-dir.js`, which prints it.
'use strict';
const os = require('node:os');
const path = require('node:path');

function cache_dir() {
  if (process.env.KORVATH_CACHE) return path.resolve(process.env.KORVATH_CACHE);
  return path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'korvath');
}

module.exports = { cache_dir };

if (require.main === module) console.log(cache_dir());
