// A path of the reference that the catalogue lacks: a warning at the reference's key, in the
// reference's file, naming the catalogue that lacks it.
'use strict';
const { quoted, escape_controls } = require('../escape.js');
const { key_range } = require('../entries.js');

module.exports = {
  name: 'missing-key',
  severity: 'warning',
  check({ catalogue, reference, definitions }, report) {
    if (!reference) return;
    const own = definitions.own();
    for (const [id, entry] of definitions.reference()) {
      if (!own.has(id)) report(key_range(entry), `key ${quoted(entry.key)} is missing from ${escape_controls(catalogue.file)}`, entry, reference.file);
    }
  },
};
