// The checks of one catalogue: which rules run, over which entries, and in what order their
// findings come.
'use strict';
const { position_finder, is_before } = require('./positions.js');
const { by_position } = require('./findings.js');
const { not_flat_finding } = require('./rules/not-flat.js');
const { duplicate_findings } = require('./rules/duplicates.js');
const { first_definitions, extra_key_findings, missing_key_findings } = require('./rules/keys.js');
const { placeholder_findings } = require('./rules/placeholders.js');

// The not-flat error (or null) and the entries to check: those before the place where the text
// stops being a flat catalogue, since past it the module may pair keys and values that the text
// does not pair.
function flat_part(catalogue) {
  const not_flat = not_flat_finding(catalogue.name, catalogue.text, position_finder(catalogue.text));
  const entries = not_flat ? catalogue.entries.filter((entry) => is_before(entry, not_flat)) : catalogue.entries;
  return { not_flat, entries };
}

// The reference of --against, ready for comparisons: { name, definitions }.
function reference_from(catalogue, wanted) {
  const { entries } = flat_part(catalogue);
  return { name: catalogue.name, definitions: first_definitions(entries.filter(wanted)) };
}

// The findings of one catalogue: its own, by position, then the reference's missing keys.
// `plan` holds { check, duplicates, reference, placeholders_of, wanted }.
function lint_catalogue(catalogue, plan) {
  const { not_flat, entries: flat_entries } = flat_part(catalogue);
  const entries = flat_entries.filter(plan.wanted);
  const own = [];
  if (plan.check && not_flat) own.push(not_flat);
  if (plan.check || plan.duplicates) own.push(...duplicate_findings(catalogue.name, entries));
  if (!plan.reference) return own.sort(by_position);
  const definitions = first_definitions(entries);
  own.push(...extra_key_findings(catalogue.name, definitions, plan.reference));
  own.push(...placeholder_findings(catalogue.name, definitions, plan.reference, plan.placeholders_of));
  return [...own.sort(by_position), ...missing_key_findings(catalogue.name, definitions, plan.reference)];
}

module.exports = { lint_catalogue, reference_from };
