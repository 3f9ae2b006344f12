// Opt-in (`flat`): for projects that keep their catalogues flat, one object of string values. One
// error per top-level member that holds a nested object or an array, at the key of the first string
// inside it (for an array, the reader gives its elements the array's own key), and one for a
// catalogue that is an array.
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
      const [member] = entry.path;
      if (typeof member === 'number') {
        report(key_range(entry), 'expected an object at the top level, found an array');
        return;
      }
      if (entry.path.length < 2 || reported.has(member)) continue;
      reported.add(member);
      const found = typeof entry.path[1] === 'number' ? 'an array' : 'a nested object';
      report(key_range(entry), `expected a string value, found ${found} in ${quoted(member)}`, { key: member, path: [member] });
    }
  },
};
