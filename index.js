// The package's entry: the native module's exports, plus a readable inspection of
// Message instances (their properties live on the prototype, so the default shows `Message {}`).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');

// The module's folder. A bundler may have copied this file into a bundle, whose folder it then
// is; an ES module bundle has no __dirname at all.
const here = typeof __dirname === 'string' ? __dirname : undefined;
// Built from source: a checkout's own build (`npm install` in a clone).
const built_addon = here === undefined ? undefined : path.join(here, 'build', 'release', 'korvath.node');
const from_source =
  'to build it from source, clone the repository and run `npm install` there (CMake 3.20+, a C++20 compiler and ' +
  'make or ninja), then depend on that folder';

// Whether this file runs from the korvath package itself rather than from a bundle.
function in_own_package() {
  try {
    return JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8')).name === 'korvath';
  } catch {
    return false;
  }
}

function not_found_here(name, cause) {
  return new Error(
    `korvath: the native module is not built in ${here ?? 'this bundle'} (no build/release/korvath.node), and its ` +
      `package ${name} is not found from there, as when korvath is bundled: leave korvath out of the bundle and ` +
      'ship it with its platform package, as the section "Bundling" of korvath\'s README shows; in a clone of the ' +
      'repository, run `npm install` to build it',
    { cause },
  );
}

// The native module: the checkout's own build where there is one, else the binary of the
// platform package that the package manager installed for this machine (one of korvath's
// optional dependencies, lib/platform-packages.js).
function load_addon() {
  if (built_addon !== undefined && fs.existsSync(built_addon)) return require(built_addon);
  let platforms;
  try {
    platforms = require('./lib/platform-packages');
  } catch (error) {
    // This file without the rest of its package.
    if (error.code === 'MODULE_NOT_FOUND') throw not_found_here('for this platform', error);
    throw error;
  }
  const libc = process.platform === 'linux' ? platforms.linux_libc() : undefined;
  const pkg = platforms.package_for(process.platform, process.arch, libc);
  const platform = `${process.platform}-${process.arch}${libc ? ` (${libc})` : ''}`;
  if (pkg === undefined) throw new Error(`korvath: no prebuilt native module is published for ${platform}; ${from_source}`);
  try {
    // The platform package's main is the binary itself.
    return require(pkg.name);
  } catch (error) {
    // A binary that is there but does not load says why itself.
    if (error.code !== 'MODULE_NOT_FOUND' || !String(error.message).includes(pkg.name)) throw error;
    if (!in_own_package()) throw not_found_here(pkg.name, error);
    throw new Error(
      `korvath: the native module for ${platform} is in the package ${pkg.name}, which is not installed; it is an ` +
        'optional dependency of korvath: install without --omit=optional (or --no-optional, --ignore-optional), ' +
        `or add ${pkg.name} of the same version as korvath; or, ${from_source}`,
      { cause: error },
    );
  }
}

const { parseJson, parseJsonFile, Message, readCatalogue, readCatalogueFile, CatalogueEntry } = load_addon();

// Symbol-keyed and non-enumerable, so own keys, for...in and JSON.stringify stay as they are.
Object.defineProperty(Message.prototype, util.inspect.custom, {
  value: function inspect_message(depth, options, inspect = util.inspect) {
    let fields;
    try {
      fields = Message.prototype.toJSON.call(this);
    } catch {
      // Not an instance made by the module (an object inheriting from the prototype, say):
      // inspecting it must not throw, so it is shown as inspect would show it without us.
      return inspect(this, { ...options, customInspect: false });
    }
    if (depth < 0) return options.stylize('[Message]', 'special');
    const nested = { ...options, depth: options.depth === null ? null : depth - 1 };
    return `Message ${inspect(fields, nested)}`;
  },
  writable: true,
  configurable: true,
  enumerable: false,
});

module.exports = { parseJson, parseJsonFile, Message, readCatalogue, readCatalogueFile, CatalogueEntry };
