// Opt-in (`flat`): a member of the catalogue's top level that holds a nested object or an array,
// for projects that keep their catalogues flat. One error per such member, at the key of the first
// string inside it (for an array, the reader gives its elements the array's own key).
'use strict';
const { quoted } = require('../escape.js');
const { key_range } = require('../entries.js');

module.exports = {
  name: 'not-flat',
  severity: 'error',
  check({ catalogue, options }, report) {
    if (!options.flat) return;
    const reported = new Set();
    for (const entry of catalogue.entries) {
      if (entry.path.length < 2 || reported.has(entry.path[0])) continue;
      reported.add(entry.path[0]);
      const found = typeof entry.path[1] === 'number' ? 'an array' : 'a nested object';
      report(key_range(entry), `expected a string value, found ${found} in ${quoted(String(entry.path[0]))}`, { key: String(entry.path[0]), path: [entry.path[0]] });
    }
  },
};
