// The requests on keys: definition, hover, completion, references, rename, inlay hints, code
// actions and workspace symbols. Each takes the server's state and the request's params; a key
// is found under the cursor in a source's call or in a catalogue's entry alike.
'use strict';
const {
  CodeActionKind,
  CompletionItemKind,
  ErrorCodes,
  MarkupKind,
  ResponseError,
  SymbolKind,
} = require('vscode-languageserver');

const { insert_key_edit, remove_entry_edit, rename_entry_edit } = require('./catalogue-edits.js');
const { token_contains } = require('./positions.js');

const invalid = (message) => new ResponseError(ErrorCodes.InvalidParams, message);

// The entry of a catalogue under (line, col): entries are in source order, so a binary search on
// the line of their value's end finds the first candidate.
function entry_at(catalogue, line, col) {
  const entries = catalogue.entries;
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (entries[middle].endLine < line) low = middle + 1;
    else high = middle;
  }
  for (let i = low; i < entries.length && entries[i].keyLine <= line; i += 1) {
    const entry = entries[i];
    if (token_contains(line, col, entry.keyLine, entry.keyCol, entry.keyEndLine, entry.keyEndCol)) return entry;
    if (token_contains(line, col, entry.line, entry.col, entry.endLine, entry.endCol)) return entry;
  }
  return null;
}

// What the cursor is on: { project, namespace, keys, key, call?, source?, entry?, catalogue? } or
// null. `keys` are the catalogue keys it stands for (a plural base stands for its forms).
function key_at(state, params) {
  const located = state.locate(params.textDocument.uri);
  if (located === null) return null;
  const { project, source, catalogue } = located;
  if (source) {
    const offset = source.text.from_client(params.position, state.encoding);
    if (offset === null) throw invalid(`position ${JSON.stringify(params.position)} is outside ${params.textDocument.uri}`);
    const call = source.call_at(offset);
    if (!call) return null;
    const { namespace, key, key_offset } = project.resolve(call);
    return { project, namespace, key, keys: call.dynamic ? [] : project.keys_for(namespace, key), call, key_offset, source };
  }
  const place = catalogue.problem_text.from_client(params.position, state.encoding);
  if (place === null) throw invalid(`position ${JSON.stringify(params.position)} is outside ${params.textDocument.uri}`);
  const entry = entry_at(catalogue, place.line, place.col);
  if (!entry) return null;
  return { project, namespace: catalogue.namespace, key: entry.key, keys: [entry.key], entry, catalogue };
}

function entry_locations(state, found) {
  const locations = [];
  for (const catalogue of found.project.locales_of(found.namespace)) {
    for (const key of found.keys) {
      const entry = catalogue.entry(key);
      if (entry) locations.push({ uri: catalogue.uri, range: catalogue.key_range(entry, state.encoding) });
    }
  }
  return locations;
}

function definition(state, params) {
  const found = key_at(state, params);
  if (!found) return null;
  const locations = entry_locations(state, found);
  return locations.length > 0 ? locations : null;
}

function markdown_cell(text) {
  return text.replace(/[\\`*_{}[\]<>|]/g, '\\$&').replace(/\r?\n/g, '<br>');
}

function found_range(state, found) {
  if (found.source) return found.source.text.range_to_client(found.call.literal_start, found.call.literal_end, state.encoding);
  return found.catalogue.key_range(found.entry, state.encoding);
}

function hover(state, params) {
  const found = key_at(state, params);
  if (!found) return null;
  const locales = found.project.locales_of(found.namespace);
  const lines = [];
  if (found.call && found.call.dynamic) {
    lines.push(`\`${found.key}…\`: a dynamic key; every key under this prefix counts as used`);
  } else if (found.keys.length === 0) {
    lines.push(`\`${found.key}\` (${found.namespace}): **missing** in every locale`);
  } else {
    for (const key of found.keys) {
      lines.push(`\`${key}\` (${found.namespace})`, '', '| locale | value |', '|---|---|');
      for (const catalogue of locales) {
        const entry = catalogue.entry(key);
        lines.push(`| ${catalogue.locale} | ${entry ? markdown_cell(entry.value) : '⚠ **missing**'} |`);
      }
      lines.push('');
    }
  }
  return { contents: { kind: MarkupKind.Markdown, value: lines.join('\n') }, range: found_range(state, found) };
}

function completion(state, params) {
  const located = state.locate(params.textDocument.uri);
  if (!located || !located.source) return null;
  const { project, source } = located;
  const offset = source.text.from_client(params.position, state.encoding);
  if (offset === null) throw invalid(`position ${JSON.stringify(params.position)} is outside ${params.textDocument.uri}`);
  const call = source.call_at(offset);
  if (!call || offset <= call.literal_start || offset >= call.literal_end) return null;
  const { namespace, key_offset } = project.resolve(call);
  const reference = project.reference_of(namespace) ?? project.locales_of(namespace)[0];
  if (!reference) return null;
  const range = call.verbatim
    ? source.text.range_to_client(call.literal_start + 1 + key_offset, call.literal_end - 1, state.encoding)
    : null;
  const items = [];
  const seen = new Set();
  for (const entry of reference.entries) {
    const key = entry.key;
    if (!key.startsWith(call.prefix) || seen.has(key)) continue;
    seen.add(key);
    const label = key.slice(call.prefix.length);
    const item = { label, kind: CompletionItemKind.Constant, detail: entry.value };
    if (range) item.textEdit = { range, newText: label };
    items.push(item);
  }
  return { isIncomplete: false, items };
}

// The calls reaching any of the keys, once each.
function call_locations(state, found) {
  const locations = [];
  const seen = new Set();
  for (const key of found.keys.length > 0 ? found.keys : [found.key]) {
    for (const { source, call } of found.project.uses_of(found.namespace, key)) {
      const id = `${source.file}\0${call.literal_start}`;
      if (seen.has(id)) continue;
      seen.add(id);
      locations.push({ source, call, location: { uri: source.uri, range: source.text.range_to_client(call.literal_start, call.literal_end, state.encoding) } });
    }
  }
  return locations;
}

function references(state, params) {
  const found = key_at(state, params);
  if (!found) return null;
  const locations = call_locations(state, found).map(({ location }) => location);
  if (params.context && params.context.includeDeclaration) locations.push(...entry_locations(state, found));
  return locations;
}

function prepare_rename(state, params) {
  const found = key_at(state, params);
  if (!found) return null;
  if (found.call) {
    if (found.call.dynamic) throw invalid(`a key built at run time (\`${found.key}…\`) cannot be renamed`);
    if (!found.call.verbatim) {
      return { range: found_range(state, found), placeholder: found.key };
    }
    const { literal_start, literal_end } = found.call;
    return { range: found.source.text.range_to_client(literal_start + 1 + found.key_offset, literal_end - 1, state.encoding), placeholder: found.key };
  }
  const range = found.catalogue.key_range(found.entry, state.encoding);
  range.start.character += 1;
  range.end.character -= 1;
  return { range, placeholder: found.key };
}

function add_edit(changes, uri, edit) {
  if (!changes[uri]) changes[uri] = [];
  changes[uri].push(edit);
}

// New text for a call's literal after its key became `new_key`.
function call_edit(state, project, source, call, old_key, new_key) {
  const { key_offset } = project.resolve(call);
  // A call written as a plural base renames to the new base.
  let written = new_key;
  const resolved = project.resolve(call).key;
  if (resolved !== old_key) {
    const suffix = old_key.slice(resolved.length);
    if (!new_key.endsWith(suffix)) return { error: `"${new_key}" does not end in "${suffix}" like "${old_key}"` };
    written = new_key.slice(0, new_key.length - suffix.length);
  }
  if (!written.startsWith(call.prefix)) return { error: `a call in ${source.file} adds the prefix "${call.prefix}": a new key must start with it` };
  written = written.slice(call.prefix.length);
  if (call.verbatim) {
    return { edit: { range: source.text.range_to_client(call.literal_start + 1 + key_offset, call.literal_end - 1, state.encoding), newText: written } };
  }
  const namespace_part = call.raw.slice(0, key_offset);
  return { edit: { range: source.text.range_to_client(call.literal_start, call.literal_end, state.encoding), newText: JSON.stringify(namespace_part + written) } };
}

function rename(state, params) {
  const found = key_at(state, params);
  if (!found) throw invalid('there is no translation key at this position');
  const new_name = params.newName;
  if (typeof new_name !== 'string' || new_name === '') throw invalid('the new key is empty');
  if (found.call && found.call.dynamic) throw invalid(`a key built at run time (\`${found.key}…\`) cannot be renamed`);
  const { project, namespace } = found;
  // Renaming a plural base renames each of its forms.
  const pairs = found.keys.length === 1 && found.keys[0] === found.key
    ? [[found.key, new_name]]
    : found.keys.map((key) => [key, new_name + key.slice(found.key.length)]);
  if (pairs.length === 0) throw invalid(`"${found.key}" is in no catalogue`);
  for (const [, new_key] of pairs) {
    if (project.has_key(namespace, new_key)) throw invalid(`"${new_key}" is already a key of ${namespace}`);
  }
  const changes = {};
  const separator = project.config.keySeparator;
  for (const catalogue of project.locales_of(namespace)) {
    for (const [old_key, new_key] of pairs) {
      const entry = catalogue.entry(old_key);
      if (!entry) continue;
      const { edit, error } = rename_entry_edit(catalogue, entry, new_key, separator, state.encoding);
      if (error) throw invalid(error);
      add_edit(changes, catalogue.uri, edit);
    }
  }
  for (const [old_key, new_key] of pairs) {
    for (const { source, call } of call_locations(state, { project, namespace, key: old_key, keys: [old_key] })) {
      const { edit, error } = call_edit(state, project, source, call, old_key, new_key);
      if (error) throw invalid(error);
      // Calls of a plural base are reached from each form: edit them once.
      if (!(changes[source.uri] ?? []).some((other) => other.range.start.line === edit.range.start.line && other.range.start.character === edit.range.start.character)) {
        add_edit(changes, source.uri, edit);
      }
    }
  }
  return { changes };
}

function inlay_hints(state, params) {
  const located = state.locate(params.textDocument.uri);
  if (!located || !located.source) return null;
  const { project, source } = located;
  const start = source.text.from_client(params.range.start, state.encoding) ?? 0;
  const end = source.text.from_client(params.range.end, state.encoding) ?? source.text.text.length;
  const hints = [];
  for (const call of source.calls) {
    if (call.dynamic || call.literal_start < start || call.literal_start > end) continue;
    const { namespace, key } = project.resolve(call);
    const keys = project.keys_for(namespace, key);
    const reference = project.reference_of(namespace);
    const entry = reference && keys.length > 0 ? reference.entry(keys.includes(key) ? key : keys[keys.length - 1]) : null;
    if (!entry) continue;
    const value = entry.value;
    const label = value.length > 48 ? `${value.slice(0, 47)}…` : value;
    hints.push({ position: source.text.to_client(call.call_end, state.encoding), label: `${reference.locale}: ${label}`, paddingLeft: true, tooltip: value });
  }
  return hints;
}

function split_key(project, key) {
  const separator = project.config.keySeparator;
  return separator ? key.split(separator) : [key];
}

function add_key_action(state, project, namespace, key, diagnostic, catalogues, value_of, title) {
  const changes = {};
  for (const catalogue of catalogues) {
    if (catalogue.failure || catalogue.entry(key)) continue;
    const edit = insert_key_edit(catalogue, split_key(project, key), value_of(catalogue), state.encoding);
    if (edit) add_edit(changes, catalogue.uri, edit);
  }
  if (Object.keys(changes).length === 0) return null;
  return { title, kind: CodeActionKind.QuickFix, diagnostics: [diagnostic], edit: { changes } };
}

function code_actions(state, params) {
  const located = state.locate(params.textDocument.uri);
  if (!located) return null;
  const { project } = located;
  const actions = [];
  for (const diagnostic of params.context.diagnostics ?? []) {
    if (diagnostic.source !== 'korvath') continue;
    const data = diagnostic.data ?? state.diagnostic_data(located, diagnostic);
    if (!data || typeof data.key !== 'string') continue;
    if (diagnostic.code === 'unknown-key' && located.source) {
      const namespace = typeof data.namespace === 'string' ? data.namespace : project.resolve({ raw: data.key, namespace: null, prefix: '' }).namespace;
      const catalogues = project.locales_of(namespace);
      const reference = project.reference_of(namespace);
      const placeholder = () => '';
      if (reference) {
        const one = add_key_action(state, project, namespace, data.key, diagnostic, [reference], placeholder, `Add "${data.key}" to ${reference.locale} (${namespace})`);
        if (one) actions.push(one);
      }
      const all = add_key_action(state, project, namespace, data.key, diagnostic, catalogues, placeholder, `Add "${data.key}" to every locale of ${namespace}`);
      if (all && catalogues.length > 1) actions.push(all);
    } else if (diagnostic.code === 'missing-key' && located.catalogue) {
      const reference = project.reference_of(located.catalogue.namespace);
      const entry = reference && reference.entry(data.key);
      if (!entry) continue;
      const one = add_key_action(state, project, located.catalogue.namespace, data.key, diagnostic, [located.catalogue], () => entry.value,
        `Add "${data.key}" with the ${reference.locale} value`);
      if (one) actions.push(one);
    } else if (diagnostic.code === 'unused-key' && located.catalogue) {
      const changes = {};
      for (const catalogue of project.locales_of(located.catalogue.namespace)) {
        const entry = catalogue.entry(data.key);
        if (entry) add_edit(changes, catalogue.uri, remove_entry_edit(catalogue, entry, state.encoding));
      }
      actions.push({ title: `Remove the unused key "${data.key}" from every locale`, kind: CodeActionKind.QuickFix, diagnostics: [diagnostic], edit: { changes } });
    }
  }
  return actions;
}

const MAX_SYMBOLS = 1000;

function workspace_symbols(state, params) {
  const query = String(params.query ?? '').toLowerCase();
  const symbols = [];
  for (const project of state.workspace.projects) {
    for (const namespace of project.namespaces.keys()) {
      const catalogue = project.reference_of(namespace) ?? project.locales_of(namespace)[0];
      for (const [key, index] of catalogue.keys) {
        if (query !== '' && !key.toLowerCase().includes(query)) continue;
        const entry = catalogue.entries[index];
        symbols.push({
          name: key,
          kind: SymbolKind.Key,
          location: { uri: catalogue.uri, range: catalogue.key_range(entry, state.encoding) },
          containerName: `${namespace} (${catalogue.locale})`,
        });
        if (symbols.length >= MAX_SYMBOLS) return symbols;
      }
    }
  }
  return symbols;
}

module.exports = {
  definition,
  hover,
  completion,
  references,
  prepare_rename,
  rename,
  inlay_hints,
  code_actions,
  workspace_symbols,
};
