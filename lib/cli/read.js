// Reading one catalogue, once, into what the listing and every rule take: the reader's entries
// and problems. Each catalogue's bytes are read once and every rule sees that one copy, so a pipe,
// a FIFO, /dev/stdin or a file saved while the command runs gives one text.
'use strict';
const { read_all } = require('./stdin.js');

function describe_failure(error) {
  const message = error instanceof Error ? error.message : String(error);
  const code = error instanceof Error && typeof error.code === 'string' ? ` [${error.code}]` : '';
  return `${message}${code}`;
}

const stdin_too_large = 'standard input is too large: catalogues are read up to 4 GiB - 1 byte (4294967295 bytes)';
// Plain objects: the rules and the listing read every field of every entry.
const read_options = { plain: true };

function read_stdin(korvath) {
  const read = read_all(0);
  if (read.too_large) throw new Error(stdin_too_large);
  return korvath.readCatalogue(read.bytes, read_options);
}

// { name, entries, problems } or { name, failure }.
function read_catalogue(korvath, source) {
  if (source.failure) return source;
  try {
    const { entries, problems } = source.stdin ? read_stdin(korvath) : korvath.readCatalogueFile(source.path, read_options);
    return { name: source.name, entries, problems };
  } catch (error) {
    return { name: source.name, failure: describe_failure(error) };
  }
}

module.exports = { read_catalogue, describe_failure };
