'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const { discover, is_locale } = require('../lib/discovery.js');
const { fixture } = require('./client.js');

const layout = (result, root) =>
  result.projects.map((project) => ({
    root: path.relative(root, project.root) || '.',
    catalogues: project.catalogues.map((c) => `${path.relative(project.root, c.file)} ${c.locale}/${c.namespace}`).sort(),
    sources: project.sources.map((file) => path.relative(project.root, file)).sort(),
  })).sort((a, b) => a.root.localeCompare(b.root));

test('zero-configuration layouts, package roots never merged, node_modules and dot-folders skipped', () => {
  const root = fixture({
    'package.json': '{}',
    'public/locales/en/common.json': '{}',
    'public/locales/de-AT/common.json': '{}',
    'src/i18n/fr.json': '{}',
    'messages/pt_BR.json': '{}',
    'locales/not a locale.json': '{}',
    'locales/en/deep/x.json': '{}',
    'src/app.tsx': '',
    'src/types.d.ts': '',
    'node_modules/lib/locales/en.json': '{}',
    '.cache/locales/en.json': '{}',
    'packages/b/package.json': '{}',
    'packages/b/lang/en.json': '{}',
    'packages/b/src/b.js': '',
    'packages/c/package.json': '{}',
    'packages/c/src/c.vue': '',
  });
  fs.symlinkSync(path.join(root, 'src'), path.join(root, 'src', 'loop'));
  assert.deepEqual(layout(discover([root], []), root), [
    {
      root: '.',
      catalogues: ['messages/pt_BR.json pt_BR/translation', 'public/locales/de-AT/common.json de-AT/common', 'public/locales/en/common.json en/common', 'src/i18n/fr.json fr/translation'],
      // packages/c has no catalogues: its sources belong to the nearest root that has.
      sources: ['packages/c/src/c.vue', 'src/app.tsx'],
    },
    { root: 'packages/b', catalogues: ['lang/en.json en/translation'], sources: ['src/b.js'] },
  ]);
});

test('korvath.config.json, then the editor settings under it', () => {
  const root = fixture({
    'korvath.config.json': { catalogues: 'src/strings/{locale}/{namespace}.json', sourceLocale: 'de', functions: ['tr'], defaultNamespace: 'main' },
    'src/strings/de/main.json': '{}',
    'src/strings/en/extra.json': '{}',
    'locales/en.json': '{}',
  });
  const { projects, warnings } = discover([root], [['initializationOptions', { sourceLocale: 'fr', keySeparator: '/', functions: 'bad' }]]);
  assert.equal(projects.length, 1);
  assert.deepEqual(projects[0].catalogues.map((c) => `${c.locale}/${c.namespace}`).sort(), ['de/main', 'en/extra']);
  assert.equal(projects[0].config.sourceLocale, 'de');
  assert.equal(projects[0].config.keySeparator, '/');
  assert.deepEqual(projects[0].config.functions, ['tr']);
  assert.match(warnings.join('\n'), /"functions" has the wrong type/);
});

test('locale names are what Intl accepts, and an odd one is only skipped', () => {
  for (const name of ['en', 'de-AT', 'pt_BR', 'zh-Hant-TW']) assert.equal(is_locale(name), true, name);
  for (const name of ['en US', '123', 'x'.repeat(20), '', 'en--US']) assert.equal(is_locale(name), false, name);
});
