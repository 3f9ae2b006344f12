// A session with the server through ts-lsp-client's JSON-RPC endpoint (a client no one here
// wrote): requests, the server's own requests answered, diagnostics and progress collected.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { JSONRPCEndpoint } = require('ts-lsp-client');

const SERVER = path.join(__dirname, '..', 'bin', 'korvath-language-server.js');

const uri = (file) => pathToFileURL(file).href;

// Writes { relative path: text } under a new temporary folder; returns the folder.
function fixture(files) {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-ls-')));
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(root, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, typeof text === 'string' ? text : JSON.stringify(text, null, 2));
  }
  return root;
}

const language_of = (file) => ({ '.json': 'json', '.ts': 'typescript', '.tsx': 'typescriptreact', '.jsx': 'javascriptreact', '.vue': 'vue', '.svelte': 'svelte' })[path.extname(file)] ?? 'javascript';

class Session {
  constructor(root, options = {}) {
    this.root = root;
    this.diagnostics = new Map();
    this.progress = [];
    this.registrations = [];
    this.stderr = '';
    // `launch` goes before the server's command line (taskset, say).
    const [command, ...args] = [...(options.launch ?? []), process.execPath, SERVER, '--stdio'];
    this.process = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.process.stderr.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
    this.endpoint = new JSONRPCEndpoint(this.process.stdin, this.process.stdout);
    this.endpoint.on('error', (error) => (this.error = error));
    this.endpoint.on('textDocument/publishDiagnostics', (params) => this.diagnostics.set(params.uri, params.diagnostics));
    this.endpoint.on('$/progress', (params) => this.progress.push(params));
    this.messages = [];
    this.endpoint.on('window/logMessage', (params) => this.messages.push(params.message));
    this.endpoint.on('window/workDoneProgress/create', (params, id) => this.endpoint.respondToRequest(id, null));
    this.endpoint.on('client/registerCapability', (params, id) => {
      this.registrations.push(...params.registrations);
      this.endpoint.respondToRequest(id, null);
    });
    this.endpoint.on('workspace/configuration', (params, id) =>
      this.endpoint.respondToRequest(id, params.items.map(() => options.settings ?? null)));
    this.options = options;
  }

  async initialize(capabilities = {}) {
    const result = await this.request('initialize', {
      processId: process.pid,
      rootUri: uri(this.root),
      workspaceFolders: [{ uri: uri(this.root), name: 'fixture' }],
      capabilities,
      initializationOptions: this.options.initializationOptions,
    });
    this.endpoint.notify('initialized', {});
    return result;
  }

  request(method, params) {
    return this.endpoint.send(method, params);
  }

  notify(method, params) {
    this.endpoint.notify(method, params);
  }

  open(name, text) {
    const file = path.join(this.root, name);
    const content = text ?? fs.readFileSync(file, 'utf8');
    this.notify('textDocument/didOpen', { textDocument: { uri: uri(file), languageId: language_of(file), version: 1, text: content } });
    return uri(file);
  }

  diagnostics_of(name) {
    return this.diagnostics.get(uri(path.join(this.root, name)));
  }

  // Waits until `predicate()` holds (checked as messages arrive), failing after `timeout_ms`.
  async until(predicate, what, timeout_ms = 20000) {
    const deadline = Date.now() + timeout_ms;
    for (;;) {
      const value = predicate();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; server said:\n${this.messages.join('\n')}\n${this.stderr}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // Index finished: the server's closing progress report came.
  indexed() {
    return this.until(() => this.progress.some((item) => item.value && item.value.kind === 'end'), 'the end of the index');
  }

  async close() {
    try {
      await this.request('shutdown', null);
      this.notify('exit', null);
    } catch {
      this.process.kill();
    }
    return this.exited;
  }
}

module.exports = { Session, fixture, uri };
