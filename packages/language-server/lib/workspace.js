// The packages of the workspace folders, kept up to date from the editor's open documents and
// from the disk. Each change says what depends on it, so that the server re-checks only that.
'use strict';
const path = require('node:path');
const { fileURLToPath, pathToFileURL } = require('node:url');

const { discover, catalogue_of, is_source_file, nearest_root } = require('./discovery.js');
const { Catalogue, MAX_CATALOGUE_BYTES } = require('./catalogue.js');
const { Source, MAX_SOURCE_BYTES } = require('./source.js');
const { Project } = require('./project.js');
const { read_file_checked } = require('./read-file.js');

// Files are known by path: clients differ in how they percent-encode the same file's URI.
const uri_of = (file) => pathToFileURL(file).href;
const file_of = (uri) => {
  try {
    return typeof uri === 'string' && uri.startsWith('file:') ? fileURLToPath(uri) : null;
  } catch {
    return null;
  }
};

class Workspace {
  // `open_text(file)` gives the editor's text of an open document, or null.
  constructor(folders, editor_layers, open_text) {
    this.folders = folders;
    this.editor_layers = editor_layers;
    this.open_text = open_text;
    this.projects = [];
    this.folders_seen = [];
    this.warnings = [];
  }

  // Finds the packages and their files; nothing is read yet.
  discover() {
    const found = discover(this.folders, this.editor_layers);
    this.warnings = [...found.warnings, ...found.errors.map(({ file, message }) => `${file}: ${message}`)];
    this.folders_seen = found.folders;
    this.projects = found.projects.map((layout) => {
      const project = new Project(layout.root, layout.config);
      for (const where of layout.catalogues) project.add_catalogue(new Catalogue({ ...where, uri: uri_of(where.file) }));
      for (const file of layout.sources) project.sources.set(file, new Source(file, uri_of(file)));
      return project;
    });
    // Deepest root first: the first one containing a file is its nearest.
    this.projects.sort((a, b) => b.root.length - a.root.length);
  }

  project_for(file) {
    return this.projects.find((project) => file.startsWith(project.root + path.sep)) ?? null;
  }

  find(file) {
    for (const project of this.projects) {
      const catalogue = project.catalogues.get(file);
      if (catalogue) return { project, catalogue };
      const source = project.sources.get(file);
      if (source) return { project, source };
    }
    return null;
  }

  // A file the discovery did not see (created since, or opened from elsewhere): a source of the
  // nearest package, or a catalogue when the package's layout names it.
  adopt(file) {
    const known = this.find(file);
    if (known) return known;
    const root = nearest_root(file, this.projects.map((project) => project.root));
    if (!root) return null;
    const project = this.projects.find((candidate) => candidate.root === root);
    if (file.endsWith('.json')) {
      const where = catalogue_of(path.relative(root, file).split(path.sep).join('/'), project.config);
      if (!where) return null;
      const catalogue = new Catalogue({ file, uri: uri_of(file), ...where });
      project.add_catalogue(catalogue);
      return { project, catalogue };
    }
    if (!is_source_file(file)) return null;
    const source = new Source(file, uri_of(file));
    project.sources.set(file, source);
    return { project, source };
  }

  read_catalogue(project, catalogue) {
    catalogue.loaded = true;
    const open = this.open_text(catalogue.file);
    if (open !== null) {
      catalogue.read(Buffer.from(open, 'utf8'), project.config.keySeparator);
      return;
    }
    const { bytes, failure } = read_file_checked(catalogue.file, MAX_CATALOGUE_BYTES, 'this catalogue');
    if (failure) catalogue.fail(failure.code, failure.message);
    else catalogue.read(bytes, project.config.keySeparator);
  }

  read_source(project, source) {
    source.loaded = true;
    let text = this.open_text(source.file);
    if (text === null) {
      const { bytes, failure } = read_file_checked(source.file, MAX_SOURCE_BYTES, 'this source file');
      if (failure) {
        source.fail(failure.code, failure.message);
        project.unindex_source(source.file);
        return;
      }
      text = bytes.toString('utf8');
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    source.read(text, project.config);
    project.index_source(source);
  }

  remove(file) {
    for (const project of this.projects) {
      if (project.catalogues.has(file)) {
        project.remove_catalogue(file);
        return { project };
      }
      if (project.sources.has(file)) {
        project.sources.delete(file);
        project.unindex_source(file);
        return { project };
      }
    }
    return null;
  }
}

module.exports = { Workspace, uri_of, file_of };
