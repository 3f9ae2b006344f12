#!/usr/bin/env node
// korvath-language-server --stdio (or --node-ipc, --socket=PORT, --pipe=NAME: the transports of
// vscode-languageserver, which reads them from the command line).
'use strict';
const transports = ['--stdio', '--node-ipc', '--socket', '--pipe'];
if (!process.argv.slice(2).some((argument) => transports.some((name) => argument === name || argument.startsWith(`${name}=`)))) {
  process.stderr.write('usage: korvath-language-server --stdio | --node-ipc | --socket=PORT | --pipe=NAME\n');
  process.exit(2);
}
require('../lib/server.js').start();
