// Reading one catalogue, once, into what the listing and every rule take: { entries, problems }.
// The bytes are read once and every rule sees that one copy, so a pipe, a FIFO, /dev/stdin or a
// file saved while the command runs gives one text.
'use strict';
const fs = require('node:fs');
const { read_all } = require('./stdin.js');
const { flat_catalogue } = require('./flat-catalogue.js');

function describe_failure(error) {
  const message = error instanceof Error ? error.message : String(error);
  const code = error instanceof Error && typeof error.code === 'string' ? ` [${error.code}]` : '';
  return `${message}${code}`;
}

const stdin_too_large = 'standard input is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)';

function stdin_bytes() {
  const read = read_all(0);
  if (read.too_large) throw new Error(stdin_too_large);
  return read.bytes;
}

function file_bytes(korvath, path) {
  let fd = null;
  try {
    fd = fs.openSync(path, 'r');
    const read = read_all(fd);
    if (read.bytes) return read.bytes;
  } catch (error) {
    if (error.message === 'out of memory') throw error;
  } finally {
    if (fd !== null) fs.closeSync(fd);
  }
  // The module's words for what is wrong with the file, as its users get them.
  korvath.parseJsonFile(path);
  throw new Error('the file changed while it was read');
}

// { name, entries, problems } or { name, failure }.
function read_catalogue(korvath, source) {
  if (source.failure) return source;
  try {
    const bytes = source.stdin ? stdin_bytes() : file_bytes(korvath, source.path);
    return { name: source.name, ...flat_catalogue(korvath, bytes) };
  } catch (error) {
    return { name: source.name, failure: describe_failure(error) };
  }
}

module.exports = { read_catalogue, describe_failure };
