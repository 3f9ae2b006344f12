'use strict';
// The server under an npm client (ts-lsp-client's JSON-RPC endpoint), as an editor drives it.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, test } = require('node:test');
const { TextDocument } = require('vscode-languageserver-textdocument');

const { Session, fixture, uri } = require('./client.js');

const UTF8_CLIENT = {
  general: { positionEncodings: ['utf-8', 'utf-16'] },
  window: { workDoneProgress: true },
  workspace: { configuration: true, didChangeWatchedFiles: { dynamicRegistration: true } },
  textDocument: { inlayHint: { dynamicRegistration: false } },
};
const UTF16_CLIENT = { window: { workDoneProgress: true } };

const APP = {
  'package.json': '{}',
  'locales/en.json': '{\n  "greeting": "Hello {name}",\n  "menu": { "café": "Café", "items_one": "{count} item", "items_other": "{count} items" },\n  "unused": "Nobody"\n}\n',
  'locales/de.json': '{\n  "greeting": "Hallo {name}",\n  "menu": { "café": "Kaffee" }\n}\n',
  'src/app.ts': 'const s = "日本🎉"; t("greeting");\nt("menu.café"); t("menu.items", { count: 2 }); t("nope"); t(`menu.${x}`);\n',
};

// Every server started here ends with the file, so that a failed assertion cannot leave one running.
const started = [];
after(() => started.forEach((client) => client.process.kill()));

async function session(files, capabilities, options) {
  const root = fixture(files);
  const client = new Session(root, options);
  started.push(client);
  const init = await client.initialize(capabilities);
  return { root, client, init };
}

const at = (uri_, line, character) => ({ textDocument: { uri: uri_ }, position: { line, character } });

// Applies a WorkspaceEdit's `changes` to the files on disk, as a UTF-16 client does.
function apply(root, edit) {
  for (const [target, edits] of Object.entries(edit.changes)) {
    const file = new URL(target).pathname;
    const document = TextDocument.create(target, 'json', 1, fs.readFileSync(file, 'utf8'));
    fs.writeFileSync(file, TextDocument.applyEdits(document, edits));
  }
}

test('utf-8 is offered when the client lists it, utf-16 otherwise; both exact after non-ASCII text', async () => {
  for (const [capabilities, encoding, character] of [[UTF8_CLIENT, 'utf-8', 26], [UTF16_CLIENT, 'utf-16', 20]]) {
    const { root, client, init } = await session(APP, capabilities);
    assert.equal(init.capabilities.positionEncoding, encoding);
    const source = client.open('src/app.ts');
    await client.indexed();
    // `"greeting"` begins after `const s = "日本🎉"; t(`: 20 UTF-16 units, 26 bytes.
    const hover = await client.request('textDocument/hover', at(source, 0, character + 3));
    assert.deepEqual(hover.range, { start: { line: 0, character }, end: { line: 0, character: character + 10 } });
    assert.match(hover.contents.value, /\| en \| Hello \\\{name\\\} \|\n\| de \| Hallo \\\{name\\\} \|/);
    // Definition of a key after non-ASCII text in the catalogue itself: `"café"` on line 3.
    const definition = await client.request('textDocument/definition', at(source, 1, 5));
    const en = definition.find((location) => location.uri === uri(path.join(root, 'locales/en.json')));
    assert.deepEqual(en.range, { start: { line: 2, character: 12 }, end: { line: 2, character: encoding === 'utf-8' ? 19 : 18 } });
    // An edit after non-ASCII text, in the client's units: `t("greeting")` becomes `t("nope2")`.
    client.notify('textDocument/didChange', {
      textDocument: { uri: source, version: 2 },
      contentChanges: [{ range: { start: { line: 0, character: character + 1 }, end: { line: 0, character: character + 9 } }, text: 'nope2' }],
    });
    await client.until(() => (client.diagnostics.get(source) ?? []).some((d) => d.message.includes('"nope2"')), 'the unknown key of the edit');
    const unknown = client.diagnostics.get(source).find((d) => d.message.includes('"nope2"'));
    assert.deepEqual(unknown.range, { start: { line: 0, character }, end: { line: 0, character: character + 7 } });
    await client.close();
  }
});

test('the first index reports $/progress, and dynamic registration replaces the own watcher', async () => {
  const { root, client } = await session(APP, UTF8_CLIENT);
  const source = client.open('src/app.ts');
  await client.indexed();
  const kinds = client.progress.map((item) => item.value.kind);
  assert.equal(kinds[0], 'begin');
  assert.equal(kinds[kinds.length - 1], 'end');
  assert.deepEqual(client.registrations.map((registration) => registration.method), ['workspace/didChangeWatchedFiles']);
  await client.until(() => client.diagnostics.get(source), 'diagnostics');
  assert.ok(client.diagnostics.get(source).some((d) => d.message.includes('"nope"')));
  // The key appears on disk; the client's watcher says so.
  const en = path.join(root, 'locales/en.json');
  fs.writeFileSync(en, fs.readFileSync(en, 'utf8').replace('"unused"', '"nope": "Now here",\n  "unused"'));
  client.notify('workspace/didChangeWatchedFiles', { changes: [{ uri: uri(en), type: 2 }] });
  await client.until(() => !client.diagnostics.get(source).some((d) => d.message.includes('"nope"')), 'the key to be known');
  await client.close();
});

test('diagnostics: the shared lint rules in catalogues, unknown-key in sources, unused-key as a hint', async () => {
  const files = {
    ...APP,
    'locales/fr.json': '{\n  "greeting": "Bonjour",\n  "greeting": "Salut {name}",\n  "extra": "x",\n  "count": 3,\n  "menu": { "café": "Café" \n',
  };
  const { client } = await session(files, UTF16_CLIENT);
  const source = client.open('src/app.ts');
  const en = client.open('locales/en.json');
  const fr = client.open('locales/fr.json');
  await client.indexed();
  const codes = (target) => (client.diagnostics.get(target) ?? []).map((d) => d.code).sort();
  await client.until(() => client.diagnostics.get(fr), 'the catalogue diagnostics');
  for (const code of ['duplicate-key', 'extra-key', 'missing-key', 'not-a-string', 'syntax-error', 'placeholders']) {
    assert.ok(codes(fr).includes(code), `${code} in ${codes(fr)}`);
  }
  assert.ok(client.diagnostics.get(fr).every((d) => d.source === 'korvath'));
  assert.deepEqual(client.diagnostics.get(source).map((d) => [d.code, d.message]), [['unknown-key', '"nope" is not in the catalogues of translation']]);
  // Plural forms are reached from their base, the dynamic prefix keeps menu.* used: only "unused" is.
  await client.until(() => codes(en).includes('unused-key'), 'the unused-key hint');
  const unused = client.diagnostics.get(en).filter((d) => d.code === 'unused-key');
  assert.deepEqual(unused.map((d) => [d.data.key, d.severity]), [['unused', 4]]);
  await client.close();
});

test('completion, references, prepareRename and rename, inlay hints, workspace symbols', async () => {
  const { root, client } = await session(APP, UTF16_CLIENT);
  const source = client.open('src/app.ts');
  await client.indexed();
  const completion = await client.request('textDocument/completion', at(source, 0, 22));
  const greeting = completion.items.find((item) => item.label === 'greeting');
  assert.equal(greeting.detail, 'Hello {name}');
  assert.deepEqual(completion.items.map((item) => item.label).sort(), ['greeting', 'menu.café', 'menu.items_one', 'menu.items_other', 'unused']);
  assert.equal(await client.request('textDocument/completion', at(source, 0, 3)), null);

  const references = await client.request('textDocument/references', { ...at(source, 1, 25), context: { includeDeclaration: false } });
  assert.deepEqual(references.map((location) => location.range.start), [{ line: 1, character: 18 }]);
  const from_catalogue = await client.request('textDocument/references', { ...at(uri(path.join(root, 'locales/en.json')), 1, 4), context: { includeDeclaration: true } });
  assert.equal(from_catalogue.length, 3);

  const prepared = await client.request('textDocument/prepareRename', at(source, 1, 5));
  assert.deepEqual(prepared, { range: { start: { line: 1, character: 3 }, end: { line: 1, character: 12 } }, placeholder: 'menu.café' });
  const edit = await client.request('textDocument/rename', { ...at(source, 1, 5), newName: 'menu.thé' });
  assert.deepEqual(Object.keys(edit.changes).map((target) => path.relative(root, new URL(target).pathname)).sort(), ['locales/de.json', 'locales/en.json', 'src/app.ts']);
  await assert.rejects(client.request('textDocument/rename', { ...at(source, 1, 5), newName: 'other.thé' }), /keep its parent "menu"/);
  await assert.rejects(client.request('textDocument/rename', { ...at(source, 1, 5), newName: 'greeting' }), /already a key/);
  // A plural base renames each form.
  const plural = await client.request('textDocument/rename', { ...at(source, 1, 25), newName: 'menu.things' });
  const en_edits = plural.changes[uri(path.join(root, 'locales/en.json'))].map((e) => e.newText).sort();
  assert.deepEqual(en_edits, ['"things_one"', '"things_other"']);
  apply(root, edit);
  assert.match(fs.readFileSync(path.join(root, 'src/app.ts'), 'utf8'), /t\("menu\.thé"\)/);
  assert.match(fs.readFileSync(path.join(root, 'locales/de.json'), 'utf8'), /"thé": "Kaffee"/);

  const hints = await client.request('textDocument/inlayHint', { textDocument: { uri: source }, range: { start: { line: 0, character: 0 }, end: { line: 2, character: 0 } } });
  assert.deepEqual(hints.map((hint) => [hint.position, hint.label]), [
    [{ line: 0, character: 31 }, 'en: Hello {name}'],
    [{ line: 1, character: 14 }, 'en: Café'],
    [{ line: 1, character: 45 }, 'en: {count} items'],
  ]);
  const symbols = await client.request('workspace/symbol', { query: 'CAF' });
  assert.deepEqual(symbols.map((symbol) => [symbol.name, symbol.location.range.start]), [['menu.café', { line: 2, character: 12 }]]);
  await client.close();
});

test('code actions: add an unknown key to the catalogues, remove an unused one', async () => {
  const { root, client } = await session(APP, UTF16_CLIENT);
  const source = client.open('src/app.ts');
  const en = client.open('locales/en.json');
  await client.indexed();
  await client.until(() => (client.diagnostics.get(en) ?? []).some((d) => d.code === 'unused-key'), 'hints');
  const unknown = client.diagnostics.get(source).find((d) => d.code === 'unknown-key');
  const actions = await client.request('textDocument/codeAction', { textDocument: { uri: source }, range: unknown.range, context: { diagnostics: [unknown] } });
  assert.deepEqual(actions.map((action) => action.title), ['Add "nope" to en (translation)', 'Add "nope" to every locale of translation']);
  apply(root, actions[1].edit);
  const { readCatalogueFile } = require('korvath');
  for (const locale of ['en', 'de']) {
    const { entries, problems } = readCatalogueFile(path.join(root, 'locales', `${locale}.json`));
    assert.deepEqual(problems, []);
    assert.ok(entries.some((entry) => entry.key === 'nope'), locale);
  }
  // Nested: a key under an existing object goes into it.
  const unused = client.diagnostics.get(en).find((d) => d.code === 'unused-key');
  const removal = await client.request('textDocument/codeAction', { textDocument: { uri: en }, range: unused.range, context: { diagnostics: [unused] } });
  assert.deepEqual(removal.map((action) => action.title), ['Remove the unused key "unused" from every locale']);
  apply(root, removal[0].edit);
  const after = readCatalogueFile(path.join(root, 'locales', 'en.json'));
  assert.deepEqual(after.problems, []);
  assert.ok(!after.entries.some((entry) => entry.key === 'unused'));
  // A key the source locale has and another lacks: added with the source value, into its object.
  const de = client.open('locales/de.json');
  await client.until(() => (client.diagnostics.get(de) ?? []).some((d) => d.code === 'missing-key'), 'missing-key');
  const missing = client.diagnostics.get(de).find((d) => d.code === 'missing-key' && d.data && d.data.key === 'menu.items_one');
  const addition = await client.request('textDocument/codeAction', { textDocument: { uri: de }, range: missing.range, context: { diagnostics: [missing] } });
  assert.deepEqual(addition.map((action) => action.title), ['Add "menu.items_one" with the en value']);
  apply(root, addition[0].edit);
  const added = readCatalogueFile(path.join(root, 'locales', 'de.json'));
  assert.deepEqual(added.problems, []);
  assert.deepEqual(added.entries.find((entry) => entry.key === 'menu.items_one').path, ['menu', 'items_one']);
  await client.close();
});

test('settings from workspace/configuration and initializationOptions, under korvath.config.json', async () => {
  const files = { ...APP, 'src/app.ts': 'translate("greeting"); tr("nope"); t("nope")\n', 'korvath.config.json': { sourceLocale: 'de' } };
  const { client } = await session(files, { workspace: { configuration: true } }, { settings: { functions: ['translate', 'tr'] }, initializationOptions: { sourceLocale: 'fr' } });
  const source = client.open('src/app.ts');
  await client.until(() => client.diagnostics.get(source), 'diagnostics');
  assert.deepEqual(client.diagnostics.get(source).map((d) => d.range.start.character), [26]);
  const hints = await client.request('textDocument/inlayHint', { textDocument: { uri: source }, range: { start: { line: 0, character: 0 }, end: { line: 1, character: 0 } } });
  assert.deepEqual(hints.map((hint) => hint.label), ['de: Hallo {name}']);
  await client.close();
});

test('a monorepo: two packages whose namespaces share names are never merged', async () => {
  const files = {
    'package.json': '{}',
    'packages/a/package.json': '{}',
    'packages/a/locales/en/common.json': { title: 'A title', only_a: 'A' },
    'packages/a/src/a.js': 't("common:title"); t("common:only_b")',
    'packages/b/package.json': '{}',
    'packages/b/locales/en/common.json': { title: 'B title', only_b: 'B' },
    'packages/b/src/b.js': 't("common:title"); t("common:only_a")',
  };
  const { client } = await session(files, UTF16_CLIENT);
  const a = client.open('packages/a/src/a.js');
  const b = client.open('packages/b/src/b.js');
  await client.indexed();
  await client.until(() => client.diagnostics.get(a) && client.diagnostics.get(b), 'both packages');
  assert.deepEqual(client.diagnostics.get(a).map((d) => d.data.key), ['only_b']);
  assert.deepEqual(client.diagnostics.get(b).map((d) => d.data.key), ['only_a']);
  const hover = await client.request('textDocument/hover', at(b, 0, 5));
  assert.match(hover.contents.value, /B title/);
  assert.doesNotMatch(hover.contents.value, /A title/);
  const definition = await client.request('textDocument/definition', at(a, 0, 5));
  assert.deepEqual(definition.map((location) => location.uri), [uri(path.join(client.root, 'packages/a/locales/en/common.json'))]);
  await client.close();
});

test('a syntax error mid-typing keeps the catalogue\'s last good entries until it parses again', async () => {
  const { client } = await session(APP, UTF8_CLIENT);
  const source = client.open('src/app.ts');
  const en = client.open('locales/en.json');
  await client.indexed();
  const text = fs.readFileSync(path.join(client.root, 'locales/en.json'), 'utf8');
  const change = (version, next) => client.notify('textDocument/didChange', { textDocument: { uri: en, version }, contentChanges: [{ text: next }] });
  change(2, text.replace('"unused": "Nobody"', '"nope": "Typed", "unus'));
  await client.until(() => (client.diagnostics.get(en) ?? []).some((d) => d.code === 'syntax-error'), 'the syntax error');
  // The entries of the last good text still answer.
  const hover = await client.request('textDocument/hover', at(source, 0, 28));
  assert.match(hover.contents.value, /Hello/);
  change(3, text.replace('"unused": "Nobody"', '"nope": "Typed"'));
  await client.until(() => !(client.diagnostics.get(source) ?? []).some((d) => d.message.includes('"nope"')), 'the new key');
  assert.ok(!client.diagnostics.get(en).some((d) => d.code === 'syntax-error'));
  await client.close();
});

test('bad input: binary, huge, looping and unreadable catalogues, a 5 MB one-line source, bad requests', async () => {
  const files = {
    ...APP,
    'src/huge.js': `const s = "${'x'.repeat(5 * 1024 * 1024)}"; t("greeting");`,
  };
  const root = fixture(files);
  fs.writeFileSync(path.join(root, 'locales/bin.json'), Buffer.from([0xff, 0xfe, 0x00, 0x7b]));
  const huge = path.join(root, 'locales/it.json');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 1024 ** 3);
  fs.symlinkSync(path.join(root, 'locales/pt.json'), path.join(root, 'locales/es.json'));
  fs.symlinkSync(path.join(root, 'locales/es.json'), path.join(root, 'locales/pt.json'));
  fs.symlinkSync(path.join(root, 'nowhere.json'), path.join(root, 'locales/nl.json'));
  const before = new Map(fs.readdirSync(path.join(root, 'locales')).map((name) => [name, fs.lstatSync(path.join(root, 'locales', name)).mtimeMs]));
  const client = new Session(root);
  started.push(client);
  await client.initialize(UTF16_CLIENT);
  const big = client.open('src/huge.js');
  await client.indexed();
  const of = (name) => client.diagnostics.get(uri(path.join(root, 'locales', name))) ?? [];
  await client.until(() => of('it.json').length > 0, 'the huge file');
  assert.deepEqual(of('it.json').map((d) => [d.code, d.severity]), [['too-large', 1]]);
  assert.match(of('it.json')[0].message, /1\.0 GiB.*not read/);
  assert.deepEqual(of('bin.json').map((d) => d.code), ['unreadable']);
  assert.match(of('bin.json')[0].message, /UTF-8/);
  for (const name of ['es.json', 'pt.json', 'nl.json']) assert.deepEqual(of(name).map((d) => d.code), ['unreadable'], name);
  assert.match(of('es.json')[0].message, /ELOOP|too many symbolic links/i);

  const hover = await client.request('textDocument/hover', at(big, 0, 5 * 1024 * 1024 + 19));
  assert.match(hover.contents.value, /Hello/);
  await assert.rejects(client.request('textDocument/hover', at(uri(path.join(root, 'elsewhere/x.ts')), 0, 0)), /unknown document/);
  await assert.rejects(client.request('textDocument/definition', at(big, 99, 0)), /outside/);
  await assert.rejects(client.request('textDocument/hover', at('untitled:Untitled-1', 0, 0)), /not a file URI/);
  await assert.rejects(client.request('textDocument/hover', at(big, 0, 6 * 1024 * 1024)), /outside/);
  // Still serving, and nothing was written.
  assert.match((await client.request('textDocument/hover', at(big, 0, 5 * 1024 * 1024 + 19))).contents.value, /Hello/);
  for (const [name, mtime] of before) assert.equal(fs.lstatSync(path.join(root, 'locales', name)).mtimeMs, mtime, name);
  await client.close();
});

test('a client that exits without shutdown ends the server', async () => {
  const { client } = await session(APP, UTF16_CLIENT);
  client.open('src/app.ts');
  await client.indexed();
  client.process.stdin.end();
  const { code, signal } = await client.exited;
  assert.equal(signal, null);
  assert.equal(typeof code, 'number');
});
