// One source file of a package: its translation calls and the text they were found in.
'use strict';
const { extract_calls } = require('./calls.js');
const { StringText } = require('./positions.js');

// Past this size a file is generated or bundled code, not something a person edits; it is
// refused with a diagnostic instead of parsed.
const MAX_SOURCE_BYTES = 16 * 1024 * 1024;

class Source {
  constructor(file, uri) {
    this.file = file;
    this.uri = uri;
    this.calls = [];
    this.text = new StringText('');
    this.error = null;
    this.failure = null;
    // Whether the file was read at all (the index reads files in the background).
    this.loaded = false;
  }

  // A text that does not parse at all keeps the calls of the last one that did.
  read(text, config) {
    const { calls, error } = extract_calls(this.file, text, config);
    this.failure = null;
    this.error = error;
    if (calls.length === 0 && error !== null && this.calls.length > 0) return;
    this.calls = calls;
    this.text = new StringText(text);
  }

  fail(code, message) {
    this.failure = { code, message };
  }

  // The call whose key literal holds the UTF-16 offset (its closing quote included).
  call_at(offset) {
    for (const call of this.calls) {
      if (offset >= call.literal_start && offset <= call.literal_end) return call;
    }
    return null;
  }
}

module.exports = { Source, MAX_SOURCE_BYTES };
