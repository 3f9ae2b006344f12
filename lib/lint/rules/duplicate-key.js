// A path defined again in the same catalogue: an error at every repeat's key, naming the first
// definition, which is not itself a finding. Most JSON readers silently keep one of the values.
'use strict';
const { quoted } = require('../escape.js');
const { path_id, key_range } = require('../entries.js');

module.exports = {
  name: 'duplicate-key',
  severity: 'error',
  check({ catalogue }, report) {
    const first_by_path = new Map();
    for (const entry of catalogue.entries) {
      const id = path_id(entry);
      const first = first_by_path.get(id);
      if (first === undefined) first_by_path.set(id, entry);
      else report(key_range(entry), `duplicate key ${quoted(entry.key)} (first defined at ${first.keyLine}:${first.keyCol})`, entry);
    }
  },
};
