// The catalogues a command line names: files, standard input (-), and the *.json files under a
// directory, each with the path that --against DIR looks for in the reference directory.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const stdin_name = '<stdin>';

// Folders a walk does not enter: installed packages, and dot-folders (.git, .cache, ...).
const skipped_folder = (name) => name === 'node_modules' || name.startsWith('.');

// The *.json files under `dir` as paths relative to it, with '/' between segments, in the order of
// a sorted tree: each folder's names sorted, a folder's files where its name sorts. Symbolic links
// to folders are not followed, so a link loop cannot hold the walk.
function catalogues_under(dir, relative = '') {
  const found = [];
  const dirents = fs.readdirSync(path.join(dir, relative), { withFileTypes: true });
  dirents.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const dirent of dirents) {
    const name = relative === '' ? dirent.name : `${relative}/${dirent.name}`;
    if (dirent.isDirectory()) {
      if (!skipped_folder(dirent.name)) for (const file of catalogues_under(dir, name)) found.push(file);
    } else if (dirent.name.endsWith('.json')) {
      found.push(name);
    }
  }
  return found;
}

function is_directory(name) {
  try {
    return fs.statSync(name).isDirectory();
  } catch {
    // Whatever is wrong with the name, the module says when it reads it as a file.
    return false;
  }
}

// A path under a directory argument, named as the user wrote the directory, with '/' after it.
function name_under(dir, relative) {
  return dir.endsWith('/') || dir.endsWith(path.sep) ? dir + relative : `${dir}/${relative}`;
}

// The sources of one directory argument, or one failure for a directory without catalogues or
// that cannot be walked.
function directory_sources(name) {
  let files;
  try {
    files = catalogues_under(name);
  } catch (error) {
    return [{ name, failure: `the directory cannot be read: ${error.message}` }];
  }
  if (files.length === 0) return [{ name, failure: 'the directory holds no .json file' }];
  return files.map((relative) => ({ name: name_under(name, relative), path: name_under(name, relative), relative }));
}

// Each source is { name, path, relative } for a file, { name, stdin: true, relative } for standard
// input, or { name, failure } for a name that stands for nothing to read. `relative` is the path
// under the directory argument that found the file, or a file argument's own name.
function expand_inputs(names) {
  const sources = [];
  for (const name of names) {
    if (name === '-') sources.push({ name: stdin_name, stdin: true, relative: null });
    else if (is_directory(name)) for (const source of directory_sources(name)) sources.push(source);
    else sources.push({ name, path: name, relative: path.basename(name) });
  }
  return sources;
}

module.exports = { expand_inputs, is_directory, name_under, stdin_name };
