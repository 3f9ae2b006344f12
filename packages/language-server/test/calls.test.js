'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');

const { extract_calls } = require('../lib/calls.js');
const { DEFAULTS } = require('../lib/config.js');

// [what, file, text, expected calls as [raw, namespace, prefix, dynamic]]
const CASES = [
  ['t, i18n.t, i18next.t, $t, this.$t, $_', 'a.js', 't("a"); i18n.t(\'b\'); i18next.t("c"); $t("d"); this.$t("e"); $_("f"); other("x"); t(key)',
    [['a', null, '', false], ['b', null, '', false], ['c', null, '', false], ['d', null, '', false], ['e', null, '', false], ['f', null, '', false]]],
  ['template literals, split calls, options ns', 'a.ts', 't(`plain`); t(`err.${code}.x`);\nt(\n  "split",\n  { ns: "other" }\n)',
    [['plain', null, '', false], ['err.', null, '', true], ['split', 'other', '', false]]],
  ['Trans, FormattedMessage, formatMessage', 'a.tsx', '<><Trans i18nKey="tr" ns="n" /><Trans i18nKey={"tr2"} /><FormattedMessage id="fm" /></>; intl.formatMessage({ id: "f2" }); formatMessage({ "id": `f3` })',
    [['tr', 'n', '', false], ['tr2', null, '', false], ['fm', null, '', false], ['f2', null, '', false], ['f3', null, '', false]]],
  ['useTranslation with keyPrefix, scoped to its function', 'a.jsx', 'function A() { const { t } = useTranslation("ns", { keyPrefix: "p.q" }); t("k") }\nfunction B() { t("k") }\nfunction C() { const [tr] = useTranslation(["m", "n"]); tr("j") }',
    [['k', 'ns', 'p.q.', false], ['k', null, '', false], ['j', 'm', '', false]]],
  ['useTranslations and getTranslations prefix keys', 'a.tsx', 'const t = useTranslations("Nav"); t("home");\nasync function P() { const g = await getTranslations({ namespace: "Meta" }); g("title") }',
    [['home', null, 'Nav.', false], ['title', null, 'Meta.', false]]],
  ['a configured function name', 'a.js', 'translate("x"); t("y")', [['x', null, '', false]], { functions: ['translate'] }],
];

test('call sites of every form are found with their namespace, prefix and literal', () => {
  for (const [what, file, text, expected, settings] of CASES) {
    const { calls } = extract_calls(file, text, { ...DEFAULTS, ...settings });
    assert.deepEqual(calls.map((call) => [call.raw, call.namespace, call.prefix, call.dynamic]), expected, what);
    for (const call of calls) {
      const literal = text.slice(call.literal_start, call.literal_end);
      assert.match(literal, /^["'`].*["'`]$/s, `${what}: ${literal}`);
    }
  }
});

test('Vue and Svelte: scripts and templates, offsets into the whole file after non-ASCII text', () => {
  const vue = '<template>\n  <p :title="$t(\'v.attr\')">é {{ $t("v.é") }}</p>\n</template>\n<script setup lang="ts">\nconst x: string = "日本"; const { t } = useI18n(); t(\'v.script\')\n</script>\n';
  const svelte = '<script lang="ts">\n  const x: string = "🎉"; $_(\'s.script\');\n</script>\n<h1>é{$_(\'s.é\')}</h1><p title={$t("s.attr")}></p>';
  for (const [file, text, keys] of [['a.vue', vue, ['v.script', 'v.attr', 'v.é']], ['a.svelte', svelte, ['s.script', 's.é', 's.attr']]]) {
    const { calls, error } = extract_calls(file, text, DEFAULTS);
    assert.equal(error, null);
    assert.deepEqual(calls.map((call) => call.raw).sort(), [...keys].sort());
    for (const call of calls) assert.equal(text.slice(call.literal_start + 1, call.literal_end - 1), call.raw);
  }
});

test('broken and huge sources: the parser error is kept, a 5 MB line is read', () => {
  const { calls, error } = extract_calls('a.ts', 't("ok"); const = ;', DEFAULTS);
  assert.notEqual(error, null);
  assert.ok(Array.isArray(calls));
  const long = `const s = "${'x'.repeat(5 * 1024 * 1024)}"; t("far")`;
  assert.deepEqual(extract_calls('big.js', long, DEFAULTS).calls.map((call) => call.raw), ['far']);
  assert.notEqual(extract_calls('a.svelte', '<div>{#if}</div>', DEFAULTS).error, null);
});
