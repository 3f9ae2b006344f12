// The server's own watcher, for clients that cannot register file watchers (Neovim turns its own
// off on Linux; Helix watches only open files). One fs.watch per folder of the index, so that
// node_modules and dot-folders cost no watch; a new folder is watched as it appears.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const { skipped_folder } = require('./discovery.js');

const SETTLE_MS = 40;

class FolderWatcher {
  // `on_change(file)` is called once a burst of events on that path has settled.
  constructor(on_change, on_error) {
    this.on_change = on_change;
    this.on_error = on_error;
    this.watchers = new Map();
    this.pending = new Map();
    this.reported = false;
  }

  watch(folder) {
    if (this.watchers.has(folder)) return;
    let watcher;
    try {
      watcher = fs.watch(folder, { persistent: false }, (event, name) => {
        if (name) this.changed(path.join(folder, name.toString()));
      });
    } catch (error) {
      if (!this.reported) this.on_error(`cannot watch ${folder}: ${error.message}; changes on disk there are not seen`);
      this.reported = true;
      return;
    }
    watcher.on('error', () => this.unwatch(folder));
    this.watchers.set(folder, watcher);
  }

  unwatch(folder) {
    const watcher = this.watchers.get(folder);
    if (watcher) watcher.close();
    this.watchers.delete(folder);
  }

  changed(file) {
    clearTimeout(this.pending.get(file));
    this.pending.set(
      file,
      setTimeout(() => {
        this.pending.delete(file);
        this.settled(file);
      }, SETTLE_MS),
    );
  }

  settled(file) {
    let stats = null;
    try {
      stats = fs.lstatSync(file);
    } catch {
      // Gone: a removed file, or a removed folder.
    }
    if (stats && stats.isDirectory()) {
      if (skipped_folder(path.basename(file)) || this.watchers.has(file)) return;
      this.watch(file);
      // Files may have landed in it before its watch began.
      try {
        for (const name of fs.readdirSync(file)) this.changed(path.join(file, name));
      } catch {
        // It went again.
      }
      return;
    }
    if (!stats && this.watchers.has(file)) {
      for (const folder of [...this.watchers.keys()]) if (folder === file || folder.startsWith(file + path.sep)) this.unwatch(folder);
      return;
    }
    this.on_change(file);
  }

  close() {
    for (const timer of this.pending.values()) clearTimeout(timer);
    this.pending.clear();
    for (const folder of [...this.watchers.keys()]) this.unwatch(folder);
  }
}

module.exports = { FolderWatcher };
