// The language server: the connection, the open documents, the index and what each change
// re-checks. The requests themselves are in methods.js.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {
  createConnection,
  DidChangeWatchedFilesNotification,
  ErrorCodes,
  ProposedFeatures,
  ResponseError,
  TextDocuments,
  TextDocumentSyncKind,
} = require('vscode-languageserver/node');
const { TextDocument } = require('vscode-languageserver-textdocument');

const { CONFIG_FILE } = require('./config.js');
const { catalogue_diagnostics, source_diagnostics } = require('./diagnostics.js');
const methods = require('./methods.js');
const { StringText } = require('./positions.js');
const { FolderWatcher } = require('./watcher.js');
const { Workspace, file_of, uri_of } = require('./workspace.js');

// How long a burst of typing settles before the document is read again.
const CHANGE_SETTLE_MS = 25;
// How long the index works before it lets requests through, and how long it then stays out of
// the way of a request it let through.
const SLICE_MS = 5;
const REQUEST_QUIET_MS = 15;
const WATCHED = '**/*.{json,js,jsx,mjs,cjs,ts,tsx,mts,cts,vue,svelte}';

// A timer, not setImmediate: the connection handles a message over several turns of the event
// loop, in its own setImmediate callbacks, and a timer lets all of them run before the next slice.
const yield_to_requests = () => new Promise((resolve) => setTimeout(resolve, 1));

// TextDocument counts UTF-16 units; a client that speaks UTF-8 sends its changes' ranges in bytes,
// so each is turned into units against the text it applies to.
function documents_for(encoding) {
  return new TextDocuments({
    create: TextDocument.create,
    update(document, changes, version) {
      if (encoding !== 'utf-8') return TextDocument.update(document, changes, version);
      for (const change of changes) {
        if (!change.range) {
          TextDocument.update(document, [change], version);
          continue;
        }
        const text = new StringText(document.getText());
        const start = text.from_client(change.range.start, 'utf-8') ?? document.getText().length;
        const end = text.from_client(change.range.end, 'utf-8') ?? document.getText().length;
        TextDocument.update(document, [{ range: { start: document.positionAt(start), end: document.positionAt(end) }, text: change.text }], version);
      }
      return document;
    },
  });
}

class Server {
  constructor(connection) {
    this.connection = connection;
    this.encoding = 'utf-16';
    this.documents = null;
    this.open = new Map(); // file -> the client's URI of the open document
    this.layers = [];
    this.workspace = null;
    this.folders = [];
    this.client = {};
    this.watcher = null;
    this.sources_indexed = false;
    this.references_read = false;
    this.last_request_at = 0;
    this.indexing = null;
    this.timers = new Map();
    this.published = new Set();
  }

  log(message) {
    this.connection.console.log(`korvath: ${message}`);
  }

  // --- documents and lookups --------------------------------------------------------------

  open_text(file) {
    const uri = this.open.get(file);
    const document = uri === undefined ? undefined : this.documents.get(uri);
    return document === undefined ? null : document.getText();
  }

  // { project, source } or { project, catalogue } for a document, read if the index has not got
  // to it yet; null for an open document outside every package. Anything else is an error.
  locate(uri) {
    const file = file_of(uri);
    if (file === null) throw new ResponseError(ErrorCodes.InvalidParams, `not a file URI: ${uri}`);
    let found = this.workspace ? this.workspace.find(file) : null;
    // A file the index has not seen is taken in when the editor has it open or it exists.
    if (found === null && this.workspace && (this.open.has(file) || fs.existsSync(file))) found = this.workspace.adopt(file);
    if (found === null) {
      if (this.open.has(file) || this.workspace === null) return null;
      throw new ResponseError(ErrorCodes.InvalidParams, `unknown document ${uri}: not open, and neither a catalogue nor a source of a package with catalogues`);
    }
    if (found.catalogue && !found.catalogue.loaded) this.workspace.read_catalogue(found.project, found.catalogue);
    if (found.source && !found.source.loaded) this.workspace.read_source(found.project, found.source);
    return found;
  }

  // The data of a diagnostic whose client did not keep it: the server's own diagnostic there.
  diagnostic_data(located, diagnostic) {
    const ours = located.source
      ? source_diagnostics(located.project, located.source, this.encoding)
      : catalogue_diagnostics(located.project, located.catalogue, this.encoding, true, true);
    const same = ours.find((candidate) =>
      candidate.code === diagnostic.code &&
      candidate.message === diagnostic.message &&
      candidate.range.start.line === diagnostic.range.start.line &&
      candidate.range.start.character === diagnostic.range.start.character);
    return same ? same.data : undefined;
  }

  // --- diagnostics ------------------------------------------------------------------------

  send(file, diagnostics) {
    const uri = this.open.get(file) ?? uri_of(file);
    if (diagnostics.length === 0 && !this.published.has(uri)) return;
    if (diagnostics.length === 0) this.published.delete(uri);
    else this.published.add(uri);
    this.connection.sendDiagnostics({ uri, diagnostics });
  }

  publish_source(project, source) {
    // Before the source locales' catalogues are read every key would look unknown.
    if (this.references_read && this.open.has(source.file)) this.send(source.file, source_diagnostics(project, source, this.encoding));
  }

  publish_catalogue(project, catalogue) {
    if (!catalogue.loaded) return;
    const open = this.open.has(catalogue.file);
    this.send(catalogue.file, catalogue_diagnostics(project, catalogue, this.encoding, open, open && this.sources_indexed));
  }

  open_sources(project) {
    return [...this.open.keys()].map((file) => project.sources.get(file)).filter(Boolean);
  }

  open_catalogues(project) {
    return [...this.open.keys()].map((file) => project.catalogues.get(file)).filter(Boolean);
  }

  // A catalogue changed: the open sources of its package, itself, and, when it is the source
  // locale's, the other locales of its namespace (compared with it) are checked again.
  // The connection writes a message in a later turn of the event loop, so the cheap sources' go
  // out before the catalogues' lint begins.
  async catalogue_changed(project, catalogue) {
    for (const source of this.open_sources(project)) this.publish_source(project, source);
    await yield_to_requests();
    this.publish_catalogue(project, catalogue);
    if (project.reference_of(catalogue.namespace) !== catalogue) return;
    for (const other of this.open_catalogues(project)) {
      if (other === catalogue || other.namespace !== catalogue.namespace) continue;
      await yield_to_requests();
      this.publish_catalogue(project, other);
    }
  }

  // A source changed: itself, and the unused keys of its package's open catalogues.
  source_changed(project, source) {
    this.publish_source(project, source);
    if (this.sources_indexed) for (const catalogue of this.open_catalogues(project)) this.publish_catalogue(project, catalogue);
  }

  reread(file) {
    if (this.workspace === null) return;
    const found = this.workspace.adopt(file);
    if (found === null) return;
    if (found.catalogue) {
      this.workspace.read_catalogue(found.project, found.catalogue);
      this.catalogue_changed(found.project, found.catalogue).catch((error) => this.guard(() => { throw error; }));
    } else {
      this.workspace.read_source(found.project, found.source);
      this.source_changed(found.project, found.source);
    }
  }

  settle(file, action) {
    clearTimeout(this.timers.get(file));
    this.timers.set(file, setTimeout(() => {
      this.timers.delete(file);
      this.guard(action);
    }, CHANGE_SETTLE_MS));
  }

  guard(action) {
    try {
      return action();
    } catch (error) {
      this.connection.console.error(`korvath: ${error.stack ?? error}`);
      return undefined;
    }
  }

  // A change on disk, from the client's watcher or ours. An open document's text is the editor's.
  disk_changed(file) {
    if (this.open.has(file) || this.workspace === null) return;
    const name = path.basename(file);
    if (name === CONFIG_FILE || name === 'package.json') {
      this.reindex();
      return;
    }
    if (!fs.existsSync(file)) {
      const removed = this.workspace.remove(file);
      if (!removed) return;
      this.send(file, []);
      for (const source of this.open_sources(removed.project)) this.publish_source(removed.project, source);
      return;
    }
    this.reread(file);
  }

  // --- the index --------------------------------------------------------------------------

  reindex() {
    clearTimeout(this.timers.get('\0reindex'));
    this.timers.set('\0reindex', setTimeout(() => {
      this.timers.delete('\0reindex');
      this.indexing = (this.indexing ?? Promise.resolve()).then(() => this.index()).catch((error) => this.guard(() => { throw error; }));
    }, CHANGE_SETTLE_MS));
  }

  async index() {
    let progress = null;
    try {
      if (this.client.window && this.client.window.workDoneProgress) progress = await this.connection.window.createWorkDoneProgress();
    } catch {
      progress = null;
    }
    if (progress) progress.begin('korvath: indexing', 0, 'finding catalogues', false);
    const workspace = new Workspace(this.folders, this.layers, (file) => this.open_text(file));
    workspace.discover();
    for (const warning of workspace.warnings) this.log(warning);
    this.sources_indexed = false;
    this.references_read = false;
    this.workspace = workspace;
    this.start_own_watcher();
    // The open documents first, then the source locales' catalogues (what unknown-key needs),
    // then the other locales, then every source (what references and unused-key need).
    for (const file of this.open.keys()) {
      const found = workspace.adopt(file);
      if (found && found.source) workspace.read_source(found.project, found.source);
    }
    const catalogues = [];
    for (const project of workspace.projects) {
      for (const catalogue of project.catalogues.values()) catalogues.push([project, catalogue, catalogue.locale === project.config.sourceLocale ? 0 : 1]);
    }
    catalogues.sort((a, b) => a[2] - b[2]);
    const sources = workspace.projects.flatMap((project) => [...project.sources.values()].map((source) => [project, source]));
    const total = catalogues.length + sources.length;
    let done = 0;
    let since = Date.now();
    let reported = Date.now();
    let open_sources_published = false;
    const step = async (message) => {
      done += 1;
      if (Date.now() - since <= SLICE_MS) return;
      if (progress && Date.now() - reported > 100) {
        progress.report(Math.floor((done * 100) / Math.max(total, 1)), message);
        reported = Date.now();
      }
      const asked = this.last_request_at;
      await yield_to_requests();
      // A request answered in that turn has its response written a few turns later: the index
      // keeps out of the way that long, once per slice, so that a busy client cannot stop it.
      if (this.last_request_at !== asked) await new Promise((resolve) => setTimeout(resolve, REQUEST_QUIET_MS));
      since = Date.now();
    };
    for (const [project, catalogue, order] of catalogues) {
      if (this.workspace !== workspace) return;
      if (order === 1 && !open_sources_published) {
        this.publish_open_sources(workspace);
        open_sources_published = true;
      }
      if (!catalogue.loaded) this.guard(() => workspace.read_catalogue(project, catalogue));
      await step('catalogues');
    }
    if (!open_sources_published) this.publish_open_sources(workspace);
    for (const [project, source] of sources) {
      if (this.workspace !== workspace) return;
      if (!source.loaded) this.guard(() => workspace.read_source(project, source));
      await step('sources');
    }
    this.sources_indexed = true;
    this.publish_open_sources(workspace);
    for (const [project, catalogue] of catalogues) {
      if (this.workspace !== workspace) return;
      this.guard(() => this.publish_catalogue(project, catalogue));
      await step('diagnostics');
    }
    if (progress) progress.done();
    this.log(`indexed ${catalogues.length} catalogues and ${sources.length} sources in ${workspace.projects.length} packages`);
  }

  publish_open_sources(workspace) {
    this.references_read = true;
    for (const project of workspace.projects) for (const source of this.open_sources(project)) this.guard(() => this.publish_source(project, source));
  }

  start_own_watcher() {
    if (this.client.workspace && this.client.workspace.didChangeWatchedFiles && this.client.workspace.didChangeWatchedFiles.dynamicRegistration) return;
    if (this.watcher === null) this.watcher = new FolderWatcher((file) => this.guard(() => this.disk_changed(file)), (message) => this.log(message));
    for (const folder of this.workspace.folders_seen) this.watcher.watch(folder);
  }

  // --- the protocol -----------------------------------------------------------------------

  initialize(params) {
    this.client = params.capabilities ?? {};
    const offered = (this.client.general && this.client.general.positionEncodings) ?? [];
    this.encoding = offered.includes('utf-8') ? 'utf-8' : 'utf-16';
    this.documents = documents_for(this.encoding);
    this.listen_to_documents();
    const folders = (params.workspaceFolders ?? []).map((folder) => file_of(folder.uri)).filter(Boolean);
    if (folders.length === 0 && params.rootUri) folders.push(file_of(params.rootUri));
    if (folders.length === 0 && params.rootPath) folders.push(params.rootPath);
    this.folders = folders.filter(Boolean).map((folder) => path.resolve(folder));
    this.layers = [['initializationOptions', params.initializationOptions]];
    return {
      capabilities: {
        positionEncoding: this.encoding,
        textDocumentSync: { openClose: true, change: TextDocumentSyncKind.Incremental },
        definitionProvider: true,
        hoverProvider: true,
        completionProvider: { triggerCharacters: ['"', "'", '`', '.', ':'] },
        referencesProvider: true,
        renameProvider: { prepareProvider: true },
        inlayHintProvider: true,
        codeActionProvider: { codeActionKinds: ['quickfix'] },
        workspaceSymbolProvider: true,
      },
      serverInfo: { name: 'korvath-language-server', version: require('../package.json').version },
    };
  }

  async initialized() {
    await this.fetch_configuration();
    const watched = this.client.workspace && this.client.workspace.didChangeWatchedFiles;
    if (watched && watched.dynamicRegistration) {
      await this.connection.client.register(DidChangeWatchedFilesNotification.type, { watchers: [{ globPattern: WATCHED }] });
    }
    this.indexing = this.index().catch((error) => this.guard(() => { throw error; }));
  }

  async fetch_configuration() {
    if (!(this.client.workspace && this.client.workspace.configuration)) return;
    try {
      const settings = await this.connection.workspace.getConfiguration('korvath');
      this.layers = [this.layers[0], ['workspace/configuration', settings]];
    } catch (error) {
      this.log(`workspace/configuration failed: ${error.message}`);
    }
  }

  listen_to_documents() {
    const documents = this.documents;
    // An opened document is read at once: from now on what depends on it is checked against its
    // text, so it must not wait for the settle of typing. The change event that follows an open
    // carries the same text.
    const just_opened = new Set();
    documents.onDidOpen(({ document }) => {
      const file = file_of(document.uri);
      if (file === null) return;
      this.open.set(file, document.uri);
      just_opened.add(document.uri);
      this.guard(() => this.reread(file));
    });
    documents.onDidChangeContent(({ document }) => {
      const file = file_of(document.uri);
      if (just_opened.delete(document.uri) || file === null) return;
      this.settle(file, () => this.reread(file));
    });
    documents.onDidClose(({ document }) => {
      const file = file_of(document.uri);
      if (file === null) return;
      this.open.delete(file);
      clearTimeout(this.timers.get(file));
      this.timers.delete(file);
      // Back to what the disk says; a source's diagnostics are shown only while it is open.
      this.send(file, []);
      this.published.delete(document.uri);
      if (this.workspace && this.workspace.find(file)) this.guard(() => this.reread(file));
    });
    documents.listen(this.connection);
  }

  listen() {
    const connection = this.connection;
    const handle = (method) => (params) => {
      this.last_request_at = Date.now();
      try {
        return method(this, params);
      } catch (error) {
        if (error instanceof ResponseError) throw error;
        connection.console.error(`korvath: ${error.stack ?? error}`);
        throw new ResponseError(ErrorCodes.InternalError, `korvath: ${error.message}`);
      }
    };
    connection.onInitialize((params) => this.initialize(params));
    connection.onInitialized(() => this.initialized());
    connection.onDefinition(handle(methods.definition));
    connection.onHover(handle(methods.hover));
    connection.onCompletion(handle(methods.completion));
    connection.onReferences(handle(methods.references));
    connection.onPrepareRename(handle(methods.prepare_rename));
    connection.onRenameRequest(handle(methods.rename));
    connection.languages.inlayHint.on(handle(methods.inlay_hints));
    connection.onCodeAction(handle(methods.code_actions));
    connection.onWorkspaceSymbol(handle(methods.workspace_symbols));
    connection.onDidChangeWatchedFiles(({ changes }) => {
      for (const change of changes) {
        const file = file_of(change.uri);
        if (file !== null) this.guard(() => this.disk_changed(file));
      }
    });
    connection.onDidChangeConfiguration(async () => {
      await this.fetch_configuration();
      this.reindex();
    });
    connection.onShutdown(() => {
      if (this.watcher) this.watcher.close();
      for (const timer of this.timers.values()) clearTimeout(timer);
      this.timers.clear();
      this.workspace = null;
    });
    connection.listen();
  }
}

function start(connection = createConnection(ProposedFeatures.all)) {
  const server = new Server(connection);
  server.listen();
  return server;
}

module.exports = { start, Server };
