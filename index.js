// The package's entry: the native module's three exports, plus a readable inspection of
// Message instances (their properties live on the prototype, so the default shows `Message {}`).
'use strict';
const path = require('node:path');
const util = require('node:util');

const addon_path = path.join(__dirname, 'build', 'release', 'korvath.node');

function load_addon() {
  try {
    return require(addon_path);
  } catch (error) {
    if (error && error.code === 'MODULE_NOT_FOUND') {
      throw new Error(
        `korvath: the native module is not built (${addon_path} is missing); run \`npm install\` in ${__dirname}`,
        { cause: error },
      );
    }
    throw error;
  }
}

const { parseJson, parseJsonFile, Message } = load_addon();

// Symbol-keyed and non-enumerable, so own keys, for...in and JSON.stringify stay as they are.
Object.defineProperty(Message.prototype, util.inspect.custom, {
  value: function inspect_message(depth, options, inspect = util.inspect) {
    let fields;
    try {
      fields = { key: this.key, value: this.value, line: this.line, col: this.col };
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

module.exports = { parseJson, parseJsonFile, Message };
