// One catalogue file of a package: its entries as the reader gives them (native records, kept as
// they are; only their keys are read, into a map from key to index), the problems of its last
// read, and the bytes those entries were read from, for positions.
'use strict';
const korvath = require('korvath');

const { ByteText } = require('./positions.js');

// Larger files are refused before they are read: a catalogue is text a person edits, and a file
// of this size is a mistake (or a disk image) that would stall the server.
const MAX_CATALOGUE_BYTES = 256 * 1024 * 1024;

class Catalogue {
  constructor({ file, uri, locale, namespace }) {
    this.file = file;
    this.uri = uri;
    this.locale = locale;
    this.namespace = namespace;
    this.entries = [];
    this.text = new ByteText(Buffer.alloc(0));
    this.keys = new Map();
    // What the last read said: the reader's problems (with the text they point into), or a
    // failure to read at all ({ code, message }).
    this.problems = [];
    this.problem_text = this.text;
    this.failure = null;
    // Whether the file was read at all (the index reads files in the background).
    this.loaded = false;
    this.has_good = false;
  }

  // Reads `bytes` (a Buffer). A text that stops being JSON keeps the entries of the last text
  // that was whole, so that keys do not vanish while a user types; its problems are still shown.
  read(bytes, separator) {
    let result;
    try {
      result = korvath.readCatalogue(bytes, { separator });
    } catch (error) {
      this.fail('unreadable', `${this.file}: ${error.message}`);
      return;
    }
    const text = new ByteText(bytes);
    this.failure = null;
    this.problems = result.problems;
    this.problem_text = text;
    const broken = result.problems.some((problem) => problem.rule === 'syntax-error');
    if (broken && this.has_good) return;
    this.entries = result.entries;
    this.text = text;
    this.has_good = !broken;
    this.index_keys();
  }

  fail(code, message) {
    this.failure = { code, message };
    this.problems = [];
  }

  index_keys() {
    const keys = new Map();
    const entries = this.entries;
    for (let i = 0; i < entries.length; i += 1) {
      const key = entries[i].key;
      if (!keys.has(key)) keys.set(key, i);
    }
    this.keys = keys;
  }

  entry(key) {
    const index = this.keys.get(key);
    return index === undefined ? null : this.entries[index];
  }

  key_range(entry, encoding) {
    return {
      start: this.text.to_client(entry.keyLine, entry.keyCol, encoding),
      end: this.text.to_client(entry.keyEndLine, entry.keyEndCol, encoding),
    };
  }

  value_range(entry, encoding) {
    return {
      start: this.text.to_client(entry.line, entry.col, encoding),
      end: this.text.to_client(entry.endLine, entry.endCol, encoding),
    };
  }
}

module.exports = { Catalogue, MAX_CATALOGUE_BYTES };
