// The catalogues a command line names, and reading one of them into entries (and text, for the
// checks that tokenize it).
'use strict';
const fs = require('node:fs');

const stdin_name = '<stdin>';

function describe_failure(error) {
  const message = error instanceof Error ? error.message : String(error);
  const code = error instanceof Error && typeof error.code === 'string' ? ` [${error.code}]` : '';
  return `${message}${code}`;
}

// A directory's *.json files in sorted order. Anything the directory cannot tell is left to the
// module, which reads the path as a file and reports what is wrong with it.
function directory_catalogues(name) {
  let dirents;
  try {
    if (!fs.statSync(name).isDirectory()) return null;
    dirents = fs.readdirSync(name, { withFileTypes: true });
  } catch {
    return null;
  }
  const prefix = name.endsWith('/') ? name : `${name}/`;
  const names = dirents.filter((dirent) => !dirent.isDirectory() && dirent.name.endsWith('.json'))
    .map((dirent) => dirent.name)
    .sort();
  if (names.length === 0) return [{ name, failure: 'the directory holds no .json file' }];
  return names.map((file) => ({ name: prefix + file, path: prefix + file }));
}

// Each source is { name, path } for a file, { name, stdin: true } for standard input, or
// { name, failure } for a name that stands for nothing to read.
function expand_inputs(names) {
  return names.flatMap((name) => {
    if (name === '-') return [{ name: stdin_name, stdin: true }];
    return directory_catalogues(name) ?? [{ name, path: name }];
  });
}

function copy_entries(messages) {
  // Each accessor crosses into the native module, so every field is read once.
  return messages.map((message) => ({ key: message.key, value: message.value, line: message.line, col: message.col }));
}

function read_stdin(korvath) {
  let bytes;
  try {
    bytes = fs.readFileSync(0);
  } catch (error) {
    return { failure: describe_failure(error) };
  }
  let text;
  try {
    // The byte order mark stays, as it does for files, so that columns on line 1 agree.
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return { failure: 'stream did not contain valid UTF-8' };
  }
  return { entries: copy_entries(korvath.parseJson(text)), text };
}

function read_file(korvath, path, with_text) {
  let entries;
  try {
    entries = copy_entries(korvath.parseJsonFile(path));
  } catch (error) {
    return { failure: describe_failure(error) };
  }
  if (!with_text) return { entries };
  try {
    // The module has already found the bytes valid UTF-8.
    return { entries, text: fs.readFileSync(path, 'utf8') };
  } catch (error) {
    return { failure: describe_failure(error) };
  }
}

// { name, entries, text? } or { name, failure }.
function read_catalogue(korvath, source, with_text) {
  if (source.failure) return source;
  const read = source.stdin ? read_stdin(korvath) : read_file(korvath, source.path, with_text);
  return { name: source.name, ...read };
}

module.exports = { expand_inputs, read_catalogue, describe_failure, stdin_name };
