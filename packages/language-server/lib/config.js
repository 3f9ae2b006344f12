// The settings of one package root: defaults, then the editor's (initializationOptions, then the
// workspace/configuration section "korvath"), then the package's own korvath.config.json, which
// describes its layout and so has the last word.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const CONFIG_FILE = 'korvath.config.json';

const DEFAULTS = Object.freeze({
  catalogues: null,
  sourceLocale: 'en',
  functions: ['t', 'i18n.t', 'i18next.t', '$t', 'this.$t', '$_'],
  keySeparator: '.',
  namespaceSeparator: ':',
  defaultNamespace: 'translation',
});

// Keeps only the known keys whose values have the right type; the rest is reported, not used.
function settings_from(object, where, warnings) {
  const settings = {};
  if (object === null || object === undefined) return settings;
  if (typeof object !== 'object' || Array.isArray(object)) {
    warnings.push(`${where}: the settings must be an object`);
    return settings;
  }
  for (const [name, value] of Object.entries(object)) {
    if (!(name in DEFAULTS)) continue;
    const ok =
      name === 'functions'
        ? Array.isArray(value) && value.every((item) => typeof item === 'string' && item !== '')
        : name === 'catalogues'
          ? typeof value === 'string' || (Array.isArray(value) && value.every((item) => typeof item === 'string'))
          : typeof value === 'string' && (value !== '' || name === 'namespaceSeparator');
    if (ok) settings[name] = value;
    else warnings.push(`${where}: "${name}" has the wrong type, so the default is used`);
  }
  return settings;
}

// The package's korvath.config.json, or {} when there is none. A broken file is a warning: the
// server goes on with the other settings.
function read_config_file(root, warnings) {
  const file = path.join(root, CONFIG_FILE);
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code !== 'ENOENT') warnings.push(`${file}: ${error.message}`);
    return {};
  }
  try {
    return settings_from(JSON.parse(text), file, warnings);
  } catch (error) {
    warnings.push(`${file}: ${error.message}`);
    return {};
  }
}

function resolve_config(root, editor_layers, warnings) {
  const merged = { ...DEFAULTS };
  for (const [where, layer] of editor_layers) Object.assign(merged, settings_from(layer, where, warnings));
  Object.assign(merged, read_config_file(root, warnings));
  if (typeof merged.catalogues === 'string') merged.catalogues = [merged.catalogues];
  return merged;
}

module.exports = { CONFIG_FILE, DEFAULTS, resolve_config };
