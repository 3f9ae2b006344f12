#!/usr/bin/env node
// Puts the sources of mimalloc and simdjson that the addon compiles in into third_party/, from
// the Debian source packages pinned in third-party.json. The upstream archives are fetched with
// `apt-get source --download-only` through a sources list of this script's own (the machine's
// Debian archive, as deb-src), so the system's package lists are left alone; they are kept in a
// cache outside the clone and checked against their pinned sha256 before anything is extracted.
// Only the files the build needs are extracted, with each project's licence and a SOURCE.txt
// that says where they come from.
//
//   node scripts/third-party.js           fetch and extract what is missing or stale
//   node scripts/third-party.js --check   only say whether third_party/ is complete (exit 1 if not)
//
// The cache is $KORVATH_CACHE, else $XDG_CACHE_HOME/korvath, else ~/.cache/korvath; an archive
// placed in its sources/ folder by hand is used as it is when its hash matches.
'use strict';
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { cache_dir } = require('./cache-dir');

const root = path.resolve(__dirname, '..');
const manifest = require('./third-party.json');
const third_party = path.join(root, 'third_party');

function source_note(pkg) {
  return [
    `Debian source package ${pkg.name} ${pkg.version} (${manifest.suite}), upstream archive ${pkg.archive}`,
    `sha256 ${pkg.sha256}`,
    `extracted: ${pkg.keep.join(' ')}`,
    '',
  ].join('\n');
}

function is_present(pkg) {
  const folder = path.join(third_party, pkg.name);
  try {
    if (fs.readFileSync(path.join(folder, 'SOURCE.txt'), 'utf8') !== source_note(pkg)) return false;
  } catch {
    return false;
  }
  return pkg.keep.every((entry) => fs.existsSync(path.join(folder, entry)));
}

function sha256_of(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.error) throw new Error(`cannot run ${command}: ${result.error.message}`);
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} failed (exit ${result.status}):\n${(result.stderr || result.stdout || '').trim()}`);
  }
  return result.stdout;
}

// The machine's own `deb` entries for Debian's archive, in either format apt reads. Entries
// signed by another keyring belong to other vendors, who publish no source packages of these.
function debian_entries() {
  const apt = '/etc/apt';
  const files = [];
  if (fs.existsSync(path.join(apt, 'sources.list'))) files.push(path.join(apt, 'sources.list'));
  const parts = path.join(apt, 'sources.list.d');
  if (fs.existsSync(parts)) {
    for (const name of fs.readdirSync(parts).sort()) {
      if (/\.(list|sources)$/.test(name)) files.push(path.join(parts, name));
    }
  }
  const entries = [];
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    if (file.endsWith('.sources')) {
      for (const paragraph of text.split(/\n\s*\n/)) {
        const fields = {};
        let last = null;
        for (const line of paragraph.split('\n')) {
          if (/^\s*#/.test(line) || line.trim() === '') continue;
          if (/^\s/.test(line) && last) {
            fields[last] += ` ${line.trim()}`;
            continue;
          }
          const colon = line.indexOf(':');
          if (colon < 0) continue;
          last = line.slice(0, colon).trim().toLowerCase();
          fields[last] = line.slice(colon + 1).trim();
        }
        if (!(fields.types || '').split(/\s+/).includes('deb')) continue;
        if ((fields.enabled || 'yes').toLowerCase() === 'no') continue;
        entries.push({
          uris: (fields.uris || '').split(/\s+/).filter(Boolean),
          suites: (fields.suites || '').split(/\s+/).filter(Boolean),
          components: (fields.components || '').split(/\s+/).filter(Boolean),
          signed_by: fields['signed-by'] || '',
        });
      }
    } else {
      for (const raw of text.split('\n')) {
        const line = raw.replace(/#.*/, '').trim();
        const match = /^deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$/.exec(line);
        if (!match) continue;
        const signed = /(?:^|\s)signed-by=(\S+)/.exec(match[1] || '');
        entries.push({
          uris: [match[2]],
          suites: [match[3]],
          components: match[4].split(/\s+/).filter(Boolean),
          signed_by: signed ? signed[1] : '',
        });
      }
    }
  }
  return entries.filter((entry) => entry.uris.length > 0 && entry.suites.length > 0 &&
    entry.components.includes('main') && (entry.signed_by === '' || /debian-archive-keyring/.test(entry.signed_by)));
}

// The deb-src list: the machine's Debian mirrors, with the pinned packages' own suite added
// when the machine runs another release.
function source_list(entries) {
  const paragraphs = entries.map((entry) => {
    // A release's main suite has a plain name (bookworm); -updates and -security live beside it.
    const suites = [...entry.suites];
    if (suites.some((suite) => !suite.includes('-')) && !suites.includes(manifest.suite)) suites.push(manifest.suite);
    return [
      'Types: deb-src',
      `URIs: ${entry.uris.join(' ')}`,
      `Suites: ${suites.join(' ')}`,
      'Components: main',
      ...(entry.signed_by ? [`Signed-By: ${entry.signed_by}`] : []),
    ].join('\n');
  });
  return `${paragraphs.join('\n\n')}\n`;
}

function download(packages, archives) {
  if (spawnSync('apt-get', ['--version']).status !== 0) {
    throw new Error('apt-get is needed to fetch the Debian source packages ' +
      `${packages.map((pkg) => `${pkg.name} ${pkg.version}`).join(', ')}; or put ${packages.map((pkg) => pkg.archive).join(', ')} ` +
      `into ${archives}`);
  }
  const entries = debian_entries();
  if (entries.length === 0) throw new Error('no Debian archive is configured in /etc/apt (sources.list or sources.list.d)');
  const apt = path.join(cache_dir(), 'apt');
  for (const dir of ['sources', 'lists/partial', 'cache/archives/partial', 'download']) {
    fs.mkdirSync(path.join(apt, dir), { recursive: true });
  }
  fs.writeFileSync(path.join(apt, 'sources', 'korvath.sources'), source_list(entries));
  const options = [
    '-o', 'Dir::Etc::SourceList=/dev/null',
    '-o', `Dir::Etc::SourceParts=${path.join(apt, 'sources')}`,
    '-o', `Dir::State::Lists=${path.join(apt, 'lists')}`,
    '-o', `Dir::Cache=${path.join(apt, 'cache')}`,
    // As root apt would hand the download to its own user, who cannot write into this cache.
    ...(process.getuid?.() === 0 ? ['-o', 'APT::Sandbox::User=root'] : []),
  ];
  console.log(`third-party: fetching ${packages.map((pkg) => `${pkg.name} ${pkg.version}`).join(', ')} (Debian source packages)`);
  run('apt-get', [...options, '-qq', 'update']);
  const download_dir = path.join(apt, 'download');
  run('apt-get', [...options, '-qq', 'source', '--download-only', ...packages.map((pkg) => `${pkg.name}=${pkg.version}`)],
    { cwd: download_dir });
  for (const pkg of packages) {
    const fetched = path.join(download_dir, pkg.archive);
    if (!fs.existsSync(fetched)) throw new Error(`apt-get source ${pkg.name}=${pkg.version} gave no ${pkg.archive}`);
    fs.renameSync(fetched, path.join(archives, pkg.archive));
  }
  fs.rmSync(download_dir, { recursive: true, force: true });
}

function extract(pkg, archive) {
  fs.mkdirSync(third_party, { recursive: true });
  const staging = fs.mkdtempSync(path.join(third_party, `.${pkg.name}-`));
  try {
    run('tar', ['-xf', archive, '-C', staging, ...pkg.keep.map((entry) => `${pkg.root}/${entry}`)]);
    const folder = path.join(staging, pkg.name);
    fs.mkdirSync(folder);
    for (const entry of pkg.keep) {
      const target = path.join(folder, entry);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.renameSync(path.join(staging, pkg.root, entry), target);
    }
    fs.writeFileSync(path.join(folder, 'SOURCE.txt'), source_note(pkg));
    const final = path.join(third_party, pkg.name);
    fs.rmSync(final, { recursive: true, force: true });
    fs.renameSync(folder, final);
  } finally {
    fs.rmSync(staging, { recursive: true, force: true });
  }
}

function ensure() {
  const missing = manifest.packages.filter((pkg) => !is_present(pkg));
  if (missing.length === 0) return;
  const archives = path.join(cache_dir(), 'sources');
  fs.mkdirSync(archives, { recursive: true });
  const cached = (pkg) => {
    const file = path.join(archives, pkg.archive);
    return fs.existsSync(file) && sha256_of(file) === pkg.sha256;
  };
  const to_fetch = missing.filter((pkg) => !cached(pkg));
  if (to_fetch.length > 0) download(to_fetch, archives);
  for (const pkg of missing) {
    const file = path.join(archives, pkg.archive);
    const actual = sha256_of(file);
    if (actual !== pkg.sha256) {
      fs.rmSync(file);
      throw new Error(`${pkg.archive}: sha256 ${actual}, expected ${pkg.sha256}; the archive was removed`);
    }
    extract(pkg, file);
    console.log(`third-party: ${pkg.name} ${pkg.version} in third_party/${pkg.name}`);
  }
}

module.exports = { ensure, is_complete: () => manifest.packages.every(is_present), packages: manifest.packages };

if (require.main === module) {
  try {
    if (process.argv[2] === '--check') {
      const missing = manifest.packages.filter((pkg) => !is_present(pkg));
      if (missing.length > 0) {
        console.error(`third-party: missing or stale in third_party/: ${missing.map((pkg) => pkg.name).join(', ')}`);
        process.exit(1);
      }
    } else {
      ensure();
    }
  } catch (error) {
    console.error(`third-party: ${error.message}`);
    process.exit(1);
  }
}
