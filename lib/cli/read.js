// Reading one catalogue, once, into what the listing and every rule take: the reader's entries
// and problems. Each catalogue's bytes are read once and every rule sees that one copy, so a pipe,
// a FIFO, /dev/stdin or a file saved while the command runs gives one text.
'use strict';
const fs = require('node:fs');
const { constants } = require('node:buffer');
const { read_all } = require('./stdin.js');

function describe_failure(error) {
  const message = error instanceof Error ? error.message : String(error);
  const code = error instanceof Error && typeof error.code === 'string' ? ` [${error.code}]` : '';
  return `${message}${code}`;
}

const stdin_too_large = 'standard input is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)';
const longer_than_a_string = `the catalogue is longer than a JavaScript string can be (${constants.MAX_STRING_LENGTH} characters)`;
// Plain objects: the rules and the listing read every field of every entry.
const read_options = { plain: true };

function file_size(path) {
  try {
    return fs.statSync(path).size;
  } catch {
    return 0;
  }
}

// The reader's failure, and the likely cause where the text is more bytes than a string has
// characters: the reader hands the text to JavaScript as one string.
function read_failure(error, size) {
  const failure = describe_failure(error);
  return size > constants.MAX_STRING_LENGTH ? `${longer_than_a_string}: ${failure}` : failure;
}

// { name, entries, problems } or { name, failure }.
function read_catalogue(korvath, source) {
  if (source.failure) return source;
  let bytes = null;
  try {
    if (!source.stdin) return { name: source.name, ...korvath.readCatalogueFile(source.path, read_options) };
    const input = read_all(0);
    if (input.too_large) return { name: source.name, failure: stdin_too_large };
    bytes = input.bytes;
    return { name: source.name, ...korvath.readCatalogue(bytes, read_options) };
  } catch (error) {
    const size = source.stdin ? (bytes?.length ?? 0) : file_size(source.path);
    return { name: source.name, failure: read_failure(error, size) };
  }
}

module.exports = { read_catalogue, describe_failure };
