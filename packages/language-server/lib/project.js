// One package root: its settings, its catalogues by namespace and locale, its sources, and which
// keys the sources' calls reach. Nothing here is shared with another package root.
'use strict';

const PLURAL_FORMS = ['zero', 'one', 'two', 'few', 'many', 'other'];
const PLURAL_SUFFIXES = [...PLURAL_FORMS.map((form) => `_${form}`), ...PLURAL_FORMS.map((form) => `_ordinal_${form}`)];

function plural_base(key) {
  for (const suffix of PLURAL_SUFFIXES) if (key.endsWith(suffix)) return key.slice(0, -suffix.length);
  return null;
}

class Project {
  constructor(root, config) {
    this.root = root;
    this.config = config;
    this.catalogues = new Map(); // file -> Catalogue
    this.namespaces = new Map(); // namespace -> Map(locale -> Catalogue)
    this.sources = new Map(); // file -> Source
    // namespace -> Map(key -> [{ source, call }]), and namespace -> Map(prefix -> count) for
    // template literals with ${}: keys under such a prefix are never reported unused.
    this.uses = new Map();
    this.dynamic = new Map();
    this.indexed_calls = new Map(); // file -> [{ namespace, key, dynamic }] it added
  }

  add_catalogue(catalogue) {
    this.catalogues.set(catalogue.file, catalogue);
    if (!this.namespaces.has(catalogue.namespace)) this.namespaces.set(catalogue.namespace, new Map());
    this.namespaces.get(catalogue.namespace).set(catalogue.locale, catalogue);
  }

  remove_catalogue(file) {
    const catalogue = this.catalogues.get(file);
    if (!catalogue) return;
    this.catalogues.delete(file);
    const locales = this.namespaces.get(catalogue.namespace);
    if (locales && locales.get(catalogue.locale) === catalogue) locales.delete(catalogue.locale);
    if (locales && locales.size === 0) this.namespaces.delete(catalogue.namespace);
  }

  // The locales of a namespace, the source locale first, then by name.
  locales_of(namespace) {
    const locales = this.namespaces.get(namespace);
    if (!locales) return [];
    const names = [...locales.keys()].sort();
    const source = names.indexOf(this.config.sourceLocale);
    if (source > 0) names.unshift(...names.splice(source, 1));
    return names.map((locale) => locales.get(locale));
  }

  reference_of(namespace) {
    const locales = this.namespaces.get(namespace);
    return locales ? (locales.get(this.config.sourceLocale) ?? null) : null;
  }

  all_locales() {
    const names = new Set();
    for (const locales of this.namespaces.values()) for (const locale of locales.keys()) names.add(locale);
    return [...names].sort();
  }

  // { namespace, key, key_offset } of a call: `key_offset` is where the key (without its `ns:`)
  // starts in the literal's text. A prefix before the namespace separator is a namespace only
  // when the package has a catalogue of that name: "Time: {t}" stays a key.
  resolve(call) {
    let raw = call.raw;
    let namespace = call.namespace;
    let key_offset = 0;
    const separator = this.config.namespaceSeparator;
    if (separator) {
      const at = raw.indexOf(separator);
      if (at > 0 && this.namespaces.has(raw.slice(0, at))) {
        namespace = raw.slice(0, at);
        raw = raw.slice(at + separator.length);
        key_offset = at + separator.length;
      }
    }
    if (namespace === null || !this.namespaces.has(namespace)) {
      namespace = namespace ?? (this.namespaces.has(this.config.defaultNamespace) || this.namespaces.size !== 1
        ? this.config.defaultNamespace
        : this.namespaces.keys().next().value);
    }
    return { namespace, key: call.prefix + raw, key_offset };
  }

  has_key(namespace, key) {
    const locales = this.namespaces.get(namespace);
    if (!locales) return false;
    for (const catalogue of locales.values()) if (catalogue.keys.has(key)) return true;
    return false;
  }

  // The keys a call's key stands for: itself, or else its plural forms (`items` -> `items_one`,
  // `items_other`…) that some locale has.
  keys_for(namespace, key) {
    if (this.has_key(namespace, key)) return [key];
    return PLURAL_SUFFIXES.map((suffix) => key + suffix).filter((plural) => this.has_key(namespace, plural));
  }

  index_source(source) {
    this.unindex_source(source.file);
    const added = [];
    for (const call of source.calls) {
      const { namespace, key } = this.resolve(call);
      if (call.dynamic) {
        if (!this.dynamic.has(namespace)) this.dynamic.set(namespace, new Map());
        const prefixes = this.dynamic.get(namespace);
        prefixes.set(key, (prefixes.get(key) ?? 0) + 1);
      } else {
        if (!this.uses.has(namespace)) this.uses.set(namespace, new Map());
        const keys = this.uses.get(namespace);
        if (!keys.has(key)) keys.set(key, []);
        keys.get(key).push({ source, call });
      }
      added.push({ namespace, key, dynamic: call.dynamic });
    }
    this.indexed_calls.set(source.file, added);
  }

  unindex_source(file) {
    const added = this.indexed_calls.get(file);
    if (!added) return;
    for (const { namespace, key, dynamic } of added) {
      if (dynamic) {
        const prefixes = this.dynamic.get(namespace);
        const count = prefixes.get(key) - 1;
        if (count === 0) prefixes.delete(key);
        else prefixes.set(key, count);
      } else {
        const keys = this.uses.get(namespace);
        const uses = keys.get(key).filter((use) => use.source.file !== file);
        if (uses.length === 0) keys.delete(key);
        else keys.set(key, uses);
      }
    }
    this.indexed_calls.delete(file);
  }

  // The calls that reach a catalogue key: written as the key, or as its plural base.
  uses_of(namespace, key) {
    const keys = this.uses.get(namespace);
    if (!keys) return [];
    const direct = keys.get(key) ?? [];
    const base = plural_base(key);
    const through_base = base !== null && !this.has_key(namespace, base) ? (keys.get(base) ?? []) : [];
    return [...direct, ...through_base];
  }

  is_used(namespace, key) {
    const keys = this.uses.get(namespace);
    if (keys && keys.has(key)) return true;
    const base = keys ? plural_base(key) : null;
    if (base !== null && keys.has(base) && !this.has_key(namespace, base)) return true;
    const prefixes = this.dynamic.get(namespace);
    if (prefixes) for (const prefix of prefixes.keys()) if (key.startsWith(prefix)) return true;
    return false;
  }
}

module.exports = { Project, PLURAL_SUFFIXES, plural_base };
