// The linter of message catalogues, for the command line and the language server alike: every rule
// has one shape, { name, severity, check(context, report) }, and `lint` runs them over one catalogue
// as the reader gives it.
//
//   lint({ file, entries, problems }, options)
//     -> [{ file, rule, severity, message, line, col, endLine?, endCol?, key?, path? }]
//
// options: `rules`, the names of the rules to run (all by default: those that need a reference or
// `flat` find nothing without them); `reference`, { file, entries }, for extra-key, missing-key and
// placeholders; `placeholder`, a RegExp or its source (ICU arguments by default); `placeholderCount`,
// to compare placeholders as multisets; `flat`, to run not-flat.
//
// A finding about a key is at the key's range, one about a value at the value's; both carry the
// entry's `key` and `path`. The catalogue's own findings come first, in the order of their positions;
// those in the reference's file (missing-key) follow, in the reference's order.
'use strict';
const rules = require('./rules/index.js');
const { definitions: definitions_of_entries } = require('./entries.js');

// The first definitions of a reference, made once however many catalogues are compared with it.
const reference_definitions = new WeakMap();

function definitions_of(reference) {
  let definitions = reference_definitions.get(reference.entries);
  if (definitions === undefined) {
    definitions = definitions_of_entries(reference.entries).first;
    reference_definitions.set(reference.entries, definitions);
  }
  return definitions;
}

// What every rule may ask: the catalogue, the reference, the options, the first definitions of
// each path on either side and the catalogue's repeated definitions, made once per call when a
// rule first asks.
function context_for(catalogue, options) {
  const reference = options.reference ?? null;
  let own = null;
  const own_definitions = () => (own ??= definitions_of_entries(catalogue.entries));
  return {
    catalogue,
    reference,
    options,
    definitions: {
      own: () => own_definitions().first,
      repeats: () => own_definitions().repeats,
      reference: () => definitions_of(reference),
    },
  };
}

function by_position(a, b) {
  return a.line - b.line || a.col - b.col;
}

function selected_rules(names) {
  if (names === undefined) return rules;
  const known = new Set(rules.map((rule) => rule.name));
  for (const name of names) if (!known.has(name)) throw new TypeError(`unknown lint rule: ${name}`);
  return rules.filter((rule) => names.includes(rule.name));
}

function lint(catalogue, options = {}) {
  const context = context_for(catalogue, options);
  const own = [];
  const elsewhere = [];
  for (const rule of selected_rules(options.rules)) {
    // `about` is the entry a finding is about, if any; `reference_file` is set for a finding in the reference.
    rule.check(context, (range, message, about, reference_file) => {
      const file = reference_file ?? catalogue.file;
      const finding = { file, rule: rule.name, severity: rule.severity, message, line: range.line, col: range.col };
      if (range.endLine !== undefined) {
        finding.endLine = range.endLine;
        finding.endCol = range.endCol;
      }
      if (about) {
        finding.key = about.key;
        finding.path = about.path;
      }
      (reference_file === undefined ? own : elsewhere).push(finding);
    });
  }
  // Array.prototype.sort is stable: findings at one position keep the order of the rules.
  own.sort(by_position);
  for (const finding of elsewhere) own.push(finding);
  return own;
}

module.exports = { lint, rules };
