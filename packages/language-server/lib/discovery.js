// Finds the package roots of the workspace folders, their catalogues and their source files.
// A package root is a folder with a package.json or a korvath.config.json (or a workspace folder
// itself); each catalogue and each source belongs to the nearest one above it that has
// catalogues, and two roots' catalogues are never merged.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const { CONFIG_FILE, resolve_config } = require('./config.js');

const CATALOGUE_FOLDERS = new Set(['locales', 'locale', 'i18n', 'lang', 'langs', 'translations', 'messages', 'l10n']);
const SOURCE_EXTENSIONS = new Set(['.js', '.jsx', '.mjs', '.cjs', '.ts', '.tsx', '.mts', '.cts', '.vue', '.svelte']);

function is_source_file(file) {
  return SOURCE_EXTENSIONS.has(path.extname(file)) && !file.endsWith('.d.ts');
}

function skipped_folder(name) {
  return name === 'node_modules' || name.startsWith('.');
}

// Intl decides what a locale name is; `en_US` (Chrome's spelling) counts as `en-US`. One odd
// name never stops the server.
function is_locale(name) {
  if (!/^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8})*$/.test(name)) return false;
  try {
    return Intl.getCanonicalLocales(name.replace(/_/g, '-')).length === 1;
  } catch {
    return false;
  }
}

// Walks a folder without following symbolic links to folders (so a link loop cannot trap it),
// skipping node_modules and dot-folders. Linked files are kept: they are read like others.
function walk(folder, found) {
  let dirents;
  try {
    dirents = fs.readdirSync(folder, { withFileTypes: true });
  } catch (error) {
    found.errors.push({ file: folder, message: error.message });
    return;
  }
  found.folders.push(folder);
  for (const dirent of dirents) {
    const file = path.join(folder, dirent.name);
    if (dirent.isDirectory()) {
      if (!skipped_folder(dirent.name)) walk(file, found);
    } else if (dirent.isFile() || dirent.isSymbolicLink()) {
      if (dirent.name === 'package.json' || dirent.name === CONFIG_FILE) found.roots.add(folder);
      else if (dirent.name.endsWith('.json')) found.json.push(file);
      else if (is_source_file(dirent.name)) found.sources.push(file);
    }
  }
}

function pattern_regex(pattern) {
  let source = '';
  for (let i = 0; i < pattern.length; ) {
    if (pattern.startsWith('{locale}', i)) {
      source += '(?<locale>[^/]+)';
      i += 8;
    } else if (pattern.startsWith('{namespace}', i)) {
      source += '(?<namespace>[^/]+)';
      i += 11;
    } else if (pattern.startsWith('**/', i)) {
      source += '(?:.*/)?';
      i += 3;
    } else if (pattern[i] === '*') {
      source += '[^/]*';
      i += 1;
    } else {
      source += pattern[i].replace(/[.+?^$()[\]{}|\\]/g, '\\$&');
      i += 1;
    }
  }
  return new RegExp(`^${source}$`);
}

// The locale and namespace of a catalogue under a root, or null. `relative` uses '/'.
function catalogue_of(relative, config) {
  if (config.catalogues) {
    for (const pattern of config.catalogues) {
      const match = pattern_regex(pattern.replace(/^\.\//, '')).exec(relative);
      if (match && match.groups && match.groups.locale && is_locale(match.groups.locale)) {
        return { locale: match.groups.locale, namespace: match.groups.namespace ?? config.defaultNamespace };
      }
    }
    return null;
  }
  const parts = relative.split('/');
  const name = parts[parts.length - 1].slice(0, -'.json'.length);
  // …/{folder}/{locale}.json
  if (parts.length >= 2 && CATALOGUE_FOLDERS.has(parts[parts.length - 2]) && is_locale(name)) {
    return { locale: name, namespace: config.defaultNamespace };
  }
  // …/{folder}/{locale}/{namespace}.json
  if (parts.length >= 3 && CATALOGUE_FOLDERS.has(parts[parts.length - 3]) && is_locale(parts[parts.length - 2])) {
    return { locale: parts[parts.length - 2], namespace: name };
  }
  return null;
}

function nearest_root(file, roots_by_depth) {
  for (const root of roots_by_depth) {
    if (file.startsWith(root + path.sep)) return root;
  }
  return null;
}

// `editor_layers` are the editor's settings, [where, object] pairs, applied in order.
function discover(workspace_folders, editor_layers) {
  const found = { roots: new Set(workspace_folders), json: [], sources: [], folders: [], errors: [] };
  for (const folder of workspace_folders) walk(folder, found);
  // Deepest first, so that the first root containing a file is its nearest.
  const roots = [...found.roots].sort((a, b) => b.length - a.length);
  const warnings = [];
  const configs = new Map(roots.map((root) => [root, resolve_config(root, editor_layers, warnings)]));
  const projects = new Map();
  for (const file of found.json) {
    // A catalogue belongs to the nearest root whose layout names it.
    for (const root of roots) {
      if (!file.startsWith(root + path.sep)) continue;
      const relative = path.relative(root, file).split(path.sep).join('/');
      const where = catalogue_of(relative, configs.get(root));
      if (!where) continue;
      if (!projects.has(root)) projects.set(root, { root, config: configs.get(root), catalogues: [], sources: [] });
      projects.get(root).catalogues.push({ file, ...where });
      break;
    }
  }
  const project_roots = roots.filter((root) => projects.has(root));
  for (const file of found.sources) {
    const root = nearest_root(file, project_roots);
    if (root) projects.get(root).sources.push(file);
  }
  return { projects: [...projects.values()], folders: found.folders, errors: found.errors, warnings };
}

module.exports = { discover, catalogue_of, is_locale, is_source_file, skipped_folder, nearest_root, SOURCE_EXTENSIONS };
