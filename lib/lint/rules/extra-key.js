// A path of the catalogue that the reference lacks: a warning at the catalogue's key.
'use strict';
const { quoted, escape_controls } = require('../escape.js');
const { key_range } = require('../entries.js');

module.exports = {
  name: 'extra-key',
  severity: 'warning',
  check({ reference, definitions }, report) {
    if (!reference) return;
    const in_reference = definitions.reference();
    for (const [id, entry] of definitions.own()) {
      if (!in_reference.has(id)) report(key_range(entry), `key ${quoted(entry.key)} is not in the reference ${escape_controls(reference.file)}`, entry);
    }
  },
};
