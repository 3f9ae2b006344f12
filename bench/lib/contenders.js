'use strict';
// Everything that is timed, each a way a user would get a catalogue's entries. Every contender
// has `parse(input)` (the work that is timed), `entries(result)` for the result check, and
// `read_all(result)` that reads every field of every entry the way an editor would.
// Entries that carry positions give `line` (1-based) and `col` (the 1-based byte column of
// the value's opening quote), the module's convention.

const fs = require('node:fs');
const path = require('node:path');
const { visit: jsonc_visit } = require('jsonc-parser');
const momoa = require('@humanwhocodes/momoa');
const json_source_map = require('json-source-map');
const json_to_ast = require('json-to-ast');
const { utf8_length, make_position_finder } = require('./positions');

const root = path.resolve(__dirname, '..', '..');
const FLOOR_PATH = path.join(root, 'build', 'bench', 'floor', 'korvath_floor.node');

// Holes end the module's result array before index 1024; entries are never undefined.
function array_entries(result) {
  const out = [];
  for (let i = 0; i < result.length; i++) {
    const entry = result[i];
    if (entry === undefined) break;
    out.push(entry);
  }
  return out;
}

// Reads the four fields of every entry; the sum keeps the reads from being optimised away.
function read_fields(result) {
  let sum = 0;
  for (let i = 0; i < result.length; i++) {
    const m = result[i];
    if (m === undefined) break;
    sum += m.key.length + m.value.length + m.line + m.col;
  }
  return sum;
}

function read_key_value(result) {
  let sum = 0;
  for (let i = 0; i < result.length; i++) {
    const m = result[i];
    sum += m.key.length + m.value.length;
  }
  return sum;
}

function json_parse_entries(text) {
  const data = JSON.parse(text);
  const out = [];
  for (const [key, value] of Object.entries(data)) out.push({ key, value });
  return out;
}

// jsonc-parser's visitor hands over the value's UTF-16 offset and column; the byte column needs
// the UTF-8 length of the line before the value, which is the column itself in ASCII text.
function jsonc_entries(text) {
  const out = [];
  const ascii = Buffer.byteLength(text) === text.length;
  let key = '';
  jsonc_visit(text, {
    onObjectProperty(property) {
      key = property;
    },
    onLiteralValue(value, offset, length, start_line, start_character) {
      if (typeof value !== 'string') return;
      const col = ascii ? start_character + 1 : utf8_length(text, offset - start_character, offset) + 1;
      out.push({ key, value, line: start_line + 1, col });
    },
  });
  return out;
}

// The AST-building peers are timed for their parse alone (their result holds every position);
// the conversion to the module's convention below is for the result check only.
function momoa_entries(document, text) {
  const position_of = make_position_finder(text);
  return document.body.members.map((member) => ({
    key: member.name.value,
    value: member.value.value,
    ...position_of(member.value.loc.start.offset),
  }));
}

function json_source_map_entries(result, text) {
  const position_of = make_position_finder(text);
  return Object.entries(result.data).map(([key, value]) => {
    const pointer = result.pointers['/' + key.replace(/~/g, '~0').replace(/\//g, '~1')];
    return { key, value, ...position_of(pointer.value.pos) };
  });
}

function json_to_ast_entries(ast, text) {
  const position_of = make_position_finder(text);
  return ast.children.map((property) => ({
    key: property.key.value,
    value: property.value.value,
    ...position_of(property.value.loc.start.offset),
  }));
}

// The catalogue's UTF-8 bytes, made once per input outside the timed work: a caller that has
// a Buffer (fs.readFileSync without an encoding, an editor's file system) hands it over as is.
const input_bytes = new WeakMap();
function bytes_of(input) {
  let bytes = input_bytes.get(input);
  if (bytes === undefined) input_bytes.set(input, (bytes = Buffer.from(input.text)));
  return bytes;
}

function load_korvath() {
  try {
    return require(path.join(root, 'index.js'));
  } catch (error) {
    return { load_error: error };
  }
}

function load_floor() {
  try {
    return require(FLOOR_PATH);
  } catch (error) {
    return { load_error: error };
  }
}

// kind: 'text' contenders take the text in memory, 'file' ones the path. `positions` tells
// whether entries carry line and col; `slow` ones are left out of the largest inputs.
function make_contenders() {
  const korvath = load_korvath();
  const floor = load_floor();
  const list = [
    {
      name: 'korvath parseJson',
      id: 'parseJson',
      kind: 'text',
      positions: true,
      module: true,
      missing: typeof korvath.parseJson === 'function' ? null : String(korvath.load_error?.message ?? 'no parseJson'),
      parse: (input) => korvath.parseJson(input.text),
      entries: array_entries,
      read_all: read_fields,
    },
    {
      name: 'korvath parseJson (UTF-8 bytes)',
      id: 'parseJson-bytes',
      kind: 'text',
      positions: true,
      module: true,
      missing: typeof korvath.parseJson === 'function' ? null : String(korvath.load_error?.message ?? 'no parseJson'),
      parse: (input) => korvath.parseJson(bytes_of(input)),
      entries: array_entries,
      read_all: read_fields,
    },
    {
      name: 'korvath parseJsonFile',
      id: 'parseJsonFile',
      kind: 'file',
      positions: true,
      module: true,
      missing: typeof korvath.parseJsonFile === 'function' ? null : String(korvath.load_error?.message ?? 'no parseJsonFile'),
      parse: (input) => korvath.parseJsonFile(input.path),
      entries: array_entries,
      read_all: read_fields,
    },
    {
      name: 'readFileSync + parseJson',
      id: 'readFile+parseJson',
      kind: 'file',
      positions: true,
      module: true,
      missing: typeof korvath.parseJson === 'function' ? null : 'no parseJson',
      parse: (input) => korvath.parseJson(fs.readFileSync(input.path, 'utf8')),
      entries: array_entries,
      read_all: read_fields,
    },
    {
      name: 'JSON.parse + entries',
      id: 'JSON.parse',
      kind: 'text',
      positions: false,
      missing: null,
      parse: (input) => json_parse_entries(input.text),
      entries: (result) => result,
      read_all: read_key_value,
    },
    {
      name: 'readFileSync + JSON.parse + entries',
      id: 'readFile+JSON.parse',
      kind: 'file',
      positions: false,
      missing: null,
      parse: (input) => json_parse_entries(fs.readFileSync(input.path, 'utf8')),
      entries: (result) => result,
      read_all: read_key_value,
    },
    {
      name: 'jsonc-parser visit (byte positions)',
      id: 'jsonc-parser',
      kind: 'text',
      positions: true,
      missing: null,
      parse: (input) => jsonc_entries(input.text),
      entries: (result) => result,
      read_all: read_fields,
    },
    {
      name: 'momoa parse (locations)',
      id: 'momoa',
      kind: 'text',
      positions: true,
      slow: true,
      missing: null,
      parse: (input) => momoa.parse(input.text),
      entries: (result, input) => momoa_entries(result, input.text),
      read_all: (document) => {
        let sum = 0;
        for (const member of document.body.members) {
          const start = member.value.loc.start;
          sum += member.name.value.length + member.value.value.length + start.line + start.column;
        }
        return sum;
      },
    },
    {
      name: 'json-source-map parse',
      id: 'json-source-map',
      kind: 'text',
      positions: true,
      slow: true,
      missing: null,
      parse: (input) => json_source_map.parse(input.text),
      entries: (result, input) => json_source_map_entries(result, input.text),
      read_all: null,
    },
    {
      name: 'json-to-ast (loc)',
      id: 'json-to-ast',
      kind: 'text',
      positions: true,
      slow: true,
      missing: null,
      parse: (input) => json_to_ast(input.text, { loc: true }),
      entries: (result, input) => json_to_ast_entries(result, input.text),
      read_all: null,
    },
    {
      name: 'Node-API floor (new_instance + wrap + set_element)',
      id: 'floor',
      kind: 'text',
      positions: false,
      floor: true,
      missing: typeof floor.build === 'function' ? null : String(floor.load_error?.message ?? 'no build'),
      parse: (input) => floor.build(input.entry_count),
      entries: array_entries,
      read_all: read_fields,
    },
    {
      name: 'External floor (new_instance + an External each + set_element)',
      id: 'floor-external',
      kind: 'text',
      positions: false,
      floor: true,
      missing: typeof floor.buildExternal === 'function' ? null : String(floor.load_error?.message ?? 'no buildExternal'),
      parse: (input) => floor.buildExternal(input.entry_count),
      entries: array_entries,
      read_all: read_fields,
    },
  ];
  return { list, korvath, floor };
}

module.exports = { make_contenders, array_entries, FLOOR_PATH, jsonc_entries };
