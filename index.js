// The package's entry: the native module's exports, plus a readable inspection of
// Message instances (their properties live on the prototype, so the default shows `Message {}`).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');

// Built from source: a checkout's own build, or an install's where no prebuilt binary loads.
const built_addon = path.join(__dirname, 'build', 'release', 'korvath.node');

function load_addon() {
  if (fs.existsSync(built_addon)) return require(built_addon);
  // Otherwise the prebuilt binary of this platform: node-gyp-build picks it from
  // prebuilds/<platform>-<arch>/ by the tags of its name (the C library, for one).
  let file;
  try {
    file = require('node-gyp-build').resolve(__dirname);
  } catch (error) {
    throw new Error(
      `korvath: the native module is not built for ${process.platform}-${process.arch} (no ${built_addon}, and no ` +
        `prebuilt binary for this platform); run \`npm install\` in ${__dirname}, or \`npm rebuild korvath\` in a project that uses it`,
      { cause: error },
    );
  }
  return require(file);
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
