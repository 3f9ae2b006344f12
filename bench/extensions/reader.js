'use strict';
// The nested reader in `npm run bench`: readCatalogue and its plain form as contenders on the
// flat inputs, with the comparisons of its figures there; the nested catalogues and retained
// memory come from bench/catalogue.js, which run.js calls after its own tables (after_run).
const path = require('node:path');
const { catalogue_comparisons } = require('../catalogue');

const root = path.resolve(__dirname, '..', '..');
const korvath = require(root);

const CORPUS = (run) => run.group === 'corpus';

function read_every_field(entries) {
  let sum = 0;
  for (const e of entries) {
    sum += e.path.length + e.key.length + e.value.length + e.line + e.col + e.endLine + e.endCol;
    sum += e.keyLine + e.keyCol + e.keyEndLine + e.keyEndCol;
  }
  return sum;
}

module.exports = {
  contenders: [
    {
      name: 'korvath readCatalogue',
      id: 'readCatalogue',
      kind: 'text',
      positions: true,
      module: true,
      missing: typeof korvath.readCatalogue === 'function' ? null : 'no readCatalogue',
      parse: (input) => korvath.readCatalogue(input.text).entries,
      entries: (result) => result,
      read_all: read_every_field,
    },
    {
      name: 'korvath readCatalogue, plain objects',
      id: 'readCatalogue-plain',
      kind: 'text',
      positions: true,
      module: true,
      missing: typeof korvath.readCatalogue === 'function' ? null : 'no readCatalogue',
      parse: (input) => korvath.readCatalogue(input.text, { plain: true }).entries,
      entries: (result) => result,
      read_all: read_every_field,
    },
  ],
  workload_contenders: {
    parse: ['readCatalogue'],
    read: ['readCatalogue', 'readCatalogue-plain'],
    steady: ['readCatalogue'],
  },
  comparisons: [
    { what: 'readCatalogue vs parseJson on the same flat text', workload: 'parse', a: 'readCatalogue', b: 'parseJson', limit: 1.15 },
    {
      what: 'all-fields form: readCatalogue plain + every field vs JSON.parse + entries (real catalogues)',
      workload: 'read',
      a: 'readCatalogue-plain',
      b: 'JSON.parse',
      limit: 1.0,
      inputs: CORPUS,
    },
  ],
  // The nested catalogues (against jsonc-parser's visit and JSON.parse + a walk) and the
  // retained memory per entry, as a section of the report.
  async after_run({ corpus_dir, rounds, log }) {
    const { markdown, figures, memory } = await catalogue_comparisons({ corpus_dir, rounds, log, flat: false });
    return { markdown, record: { figures, memory } };
  },
};
