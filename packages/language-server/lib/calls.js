// The translation calls of a source file, found in the syntax tree of a real parser: oxc-parser
// for JavaScript and TypeScript (with JSX), @vue/compiler-sfc for the blocks and the template of
// a .vue file, svelte/compiler for a .svelte file (its tree already holds the scripts' and the
// markup's expressions). Every offset is a UTF-16 offset into the whole file's text.
'use strict';
const path = require('node:path');
const oxc = require('oxc-parser');

// A call: { raw, literal_start, literal_end, verbatim, call_end, namespace, prefix, dynamic }.
// `raw` is the key as written (with its `ns:` part, if any); `verbatim` says that the text between
// the literal's quotes is exactly `raw` (no escapes), so it can be edited in place; `namespace`
// and `prefix` come from the call's scope (useTranslation, useTranslations) or its options.

const SKIPPED_FIELDS = new Set(['type', 'start', 'end', 'loc', 'range', 'parent', 'metadata']);

function callee_name(node) {
  if (!node) return null;
  if (node.type === 'Identifier') return node.name;
  if (node.type === 'ThisExpression') return 'this';
  if (node.type === 'MemberExpression' && !node.computed) {
    const object = callee_name(node.object);
    return object === null || node.property.type !== 'Identifier' ? null : `${object}.${node.property.name}`;
  }
  if (node.type === 'ChainExpression' || node.type === 'TSNonNullExpression') return callee_name(node.expression);
  return null;
}

function string_of(node) {
  if (!node) return null;
  if (node.type === 'Literal' && typeof node.value === 'string') return node.value;
  if (node.type === 'StringLiteral') return node.value;
  if (node.type === 'TemplateLiteral' && node.expressions.length === 0) return node.quasis[0].value.cooked;
  return null;
}

function property_named(object, name) {
  if (!object || object.type !== 'ObjectExpression') return null;
  for (const property of object.properties) {
    if (property.type !== 'Property' || property.computed) continue;
    const key = property.key.type === 'Identifier' ? property.key.name : string_of(property.key);
    if (key === name) return property.value;
  }
  return null;
}

function unwrap(node) {
  while (node && (node.type === 'AwaitExpression' || node.type === 'TSAsExpression' || node.type === 'TSNonNullExpression')) {
    node = node.type === 'AwaitExpression' ? node.argument : node.expression;
  }
  return node;
}

// What a translation function bound by a hook carries: useTranslation("ns", { keyPrefix }) (the
// namespace is a catalogue), useTranslations("ns") / getTranslations("ns") (the namespace is a
// prefix of the keys, with the key separator).
function binding_of_hook(init, config) {
  const call = unwrap(init);
  if (!call || call.type !== 'CallExpression') return null;
  const name = callee_name(call.callee);
  const first = call.arguments[0];
  if (name === 'useTranslation' || name === 'withTranslation') {
    const namespace = first && first.type === 'ArrayExpression' ? string_of(first.elements[0]) : string_of(first);
    const key_prefix = string_of(property_named(call.arguments[1], 'keyPrefix'));
    return { namespace, prefix: key_prefix ? key_prefix + config.keySeparator : '' };
  }
  if (name === 'useTranslations' || name === 'getTranslations') {
    const scope = string_of(first) ?? string_of(property_named(first, 'namespace'));
    return { namespace: null, prefix: scope ? scope + config.keySeparator : '' };
  }
  return null;
}

function bound_names(id) {
  if (id.type === 'Identifier') return [[id.name, 'whole']];
  if (id.type === 'ArrayPattern' && id.elements[0] && id.elements[0].type === 'Identifier') return [[id.elements[0].name, 't']];
  if (id.type === 'ObjectPattern') {
    const names = [];
    for (const property of id.properties) {
      if (property.type !== 'Property' || property.key.type !== 'Identifier' || property.key.name !== 't') continue;
      const value = property.value.type === 'AssignmentPattern' ? property.value.left : property.value;
      if (value.type === 'Identifier') names.push([value.name, 't']);
    }
    return names;
  }
  return [];
}

function is_function(node) {
  return node.type === 'FunctionDeclaration' || node.type === 'FunctionExpression' || node.type === 'ArrowFunctionExpression';
}

class CallCollector {
  constructor(text, config, offset) {
    this.text = text;
    this.config = config;
    this.offset = offset;
    this.functions = new Set(config.functions);
    this.calls = [];
    this.scopes = [new Map()];
  }

  binding(name) {
    for (let i = this.scopes.length - 1; i >= 0; i -= 1) {
      const found = this.scopes[i].get(name);
      if (found) return found;
    }
    return null;
  }

  add(node, raw, dynamic, call_end, namespace, prefix) {
    const start = node.start + this.offset;
    const end = node.end + this.offset;
    const verbatim = this.text.slice(start + 1, end - 1) === raw;
    this.calls.push({ raw, literal_start: start, literal_end: end, verbatim, call_end: call_end + this.offset, namespace, prefix, dynamic });
  }

  key_argument(node, call_end, namespace, prefix) {
    if (!node) return;
    const raw = string_of(node);
    if (raw !== null) this.add(node, raw, false, call_end, namespace, prefix);
    else if (node.type === 'TemplateLiteral') this.add(node, node.quasis[0].value.cooked ?? '', true, call_end, namespace, prefix);
  }

  call(node) {
    const name = callee_name(node.callee);
    if (name === null) return;
    const bound = node.callee.type === 'Identifier' ? this.binding(name) : null;
    if (bound || this.functions.has(name)) {
      const options_namespace = string_of(property_named(node.arguments[1], 'ns'));
      this.key_argument(node.arguments[0], node.end, options_namespace ?? (bound ? bound.namespace : null), bound ? bound.prefix : '');
    } else if (name === 'formatMessage' || name.endsWith('.formatMessage')) {
      const id = property_named(node.arguments[0], 'id');
      if (id) this.key_argument(id, node.end, null, '');
    }
  }

  jsx(node) {
    const name = node.name && node.name.type === 'JSXIdentifier' ? node.name.name : null;
    const attribute_name = name === 'Trans' ? 'i18nKey' : name === 'FormattedMessage' ? 'id' : null;
    if (!attribute_name) return;
    let key = null;
    let namespace = null;
    for (const attribute of node.attributes) {
      if (attribute.type !== 'JSXAttribute' || attribute.name.type !== 'JSXIdentifier') continue;
      const value = attribute.value && attribute.value.type === 'JSXExpressionContainer' ? attribute.value.expression : attribute.value;
      if (attribute.name.name === attribute_name) key = value;
      else if (attribute.name.name === 'ns' && name === 'Trans') namespace = string_of(value);
    }
    if (key) this.key_argument(key, node.end, namespace, '');
  }

  declarator(node) {
    const hook = node.init ? binding_of_hook(node.init, this.config) : null;
    if (!hook) return;
    for (const [name] of bound_names(node.id)) this.scopes[this.scopes.length - 1].set(name, hook);
  }

  visit(node) {
    if (node.type === 'VariableDeclarator') this.declarator(node);
    else if (node.type === 'CallExpression') this.call(node);
    else if (node.type === 'JSXOpeningElement') this.jsx(node);
    const scoped = is_function(node);
    if (scoped) this.scopes.push(new Map());
    for (const field in node) {
      if (SKIPPED_FIELDS.has(field)) continue;
      const child = node[field];
      if (child === null || typeof child !== 'object') continue;
      if (Array.isArray(child)) {
        for (const item of child) if (item !== null && typeof item === 'object' && typeof item.type === 'string') this.visit(item);
      } else if (typeof child.type === 'string') {
        this.visit(child);
      }
    }
    if (scoped) this.scopes.pop();
  }
}

function language_of(file) {
  const extension = path.extname(file);
  return { '.ts': 'ts', '.mts': 'ts', '.cts': 'ts', '.tsx': 'tsx', '.jsx': 'jsx' }[extension] ?? 'js';
}

// Parses a script (or an expression) that stands at `offset` in the file's `text`.
function collect_script(collector, code, lang, offset) {
  const result = oxc.parseSync(`block.${lang}`, code, { lang, sourceType: 'module' });
  const saved = collector.offset;
  collector.offset = offset;
  collector.visit(result.program);
  collector.offset = saved;
  return result.errors;
}

function vue_calls(collector, text, file) {
  const { parse } = require('@vue/compiler-sfc');
  const { descriptor, errors } = parse(text, { filename: file, sourceMap: false, ignoreEmpty: false });
  for (const block of [descriptor.script, descriptor.scriptSetup]) {
    if (!block) continue;
    const lang = block.lang === 'ts' || block.lang === 'tsx' ? block.lang : 'js';
    collect_script(collector, block.content, lang === 'js' ? 'jsx' : lang, block.loc.start.offset);
  }
  const walk = (node) => {
    // 5: {{ interpolation }}, 7: a directive (:attr="…", v-bind, v-on, v-if…).
    const expression = node.type === 5 ? node.content : node.type === 7 ? node.exp : null;
    if (expression && expression.type === 4 && expression.content.trim() !== '') {
      collect_script(collector, `(${expression.content})`, 'ts', expression.loc.start.offset - 1);
    }
    for (const prop of node.props ?? []) walk(prop);
    for (const child of node.children ?? []) walk(child);
    for (const branch of node.branches ?? []) walk(branch);
  };
  if (descriptor.template && descriptor.template.ast) walk(descriptor.template.ast);
  return errors;
}

function svelte_calls(collector, text) {
  const { parse } = require('svelte/compiler');
  collector.visit(parse(text, { modern: true }));
  return [];
}

// { calls, error }: error is the parser's first complaint, or null. A file that does not parse
// at all gives no calls and its error.
function extract_calls(file, text, config) {
  const collector = new CallCollector(text, config, 0);
  let errors = [];
  try {
    const extension = path.extname(file);
    if (extension === '.vue') errors = vue_calls(collector, text, file);
    else if (extension === '.svelte') errors = svelte_calls(collector, text);
    else errors = collect_script(collector, text, language_of(file), 0);
  } catch (error) {
    return { calls: collector.calls, error: error.message };
  }
  return { calls: collector.calls, error: errors.length > 0 ? String(errors[0].message ?? errors[0]) : null };
}

module.exports = { extract_calls };
