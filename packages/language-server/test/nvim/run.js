#!/usr/bin/env node
// Runs client.lua in Debian's Neovim against a fresh fixture (npm run test:nvim).
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { fixture } = require('../client.js');

const root = fixture({
  'package.json': '{}',
  'locales/en.json': '{\n  "greeting": "Hello {name}",\n  "menu": { "café": "Café" }\n}\n',
  'locales/de.json': '{\n  "greeting": "Hallo"\n}\n',
  'locales/fr.json': '{\n  "greeting": "Bonjour",\n  "menu": { "café": "Kaffee" }\n}\n',
  'src/app.ts': 'const s = "日本🎉"; t("menu.café"); t("nope"); t("fromdisk");\nt("greeting"); t("")\n',
});
const run = spawnSync('nvim', ['--headless', '-u', 'NONE', '-i', 'NONE', '-n', '-c', `luafile ${path.join(__dirname, 'client.lua')}`], {
  encoding: 'utf8',
  timeout: 240000,
  env: {
    ...process.env,
    FIXTURE: root,
    SERVER: path.join(__dirname, '..', '..', 'bin', 'korvath-language-server.js'),
    KORVATH: require.resolve('korvath/bin/korvath.js'),
  },
});
if (run.error) {
  console.error(`test:nvim: ${run.error.message}`);
  process.exit(1);
}
process.stdout.write(run.stdout);
process.stderr.write(run.stderr);
if (run.status !== 0 || !/^nvim: \d+ passed, 0 failed$/m.test(run.stdout)) process.exit(1);
