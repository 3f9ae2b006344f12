// A path defined again in the same catalogue: an error at every repeat's key, naming the first
// definition, which is not itself a finding. Most JSON readers silently keep one of the values.
'use strict';
const { quoted } = require('../escape.js');
const { key_range } = require('../entries.js');

module.exports = {
  name: 'duplicate-key',
  severity: 'error',
  check({ definitions }, report) {
    for (const { entry, first } of definitions.repeats()) {
      report(key_range(entry), `duplicate key ${quoted(entry.key)} (first defined at ${first.keyLine}:${first.keyCol})`, entry);
    }
  },
};
