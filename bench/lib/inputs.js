'use strict';
// The catalogues the benchmark reads: the real ones of the corpus folder beside the repository, read in place, and
// generated ones written to a temporary directory (parseJsonFile needs files).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { SIZES, SHAPES, generate_catalogue } = require('./generate');

const DEFAULT_CORPUS = path.resolve(__dirname, '..', '..', '..', 'shared', 'corpus');

function entry_count_of(text) {
  return Object.keys(JSON.parse(text)).length;
}

function corpus_inputs(directory) {
  if (!directory || !fs.existsSync(directory)) return [];
  return fs
    .readdirSync(directory)
    .filter((name) => name.endsWith('.json'))
    .sort()
    .map((name) => {
      const file = path.join(directory, name);
      const text = fs.readFileSync(file, 'utf8');
      return {
        name: name.replace(/\.json$/, ''),
        group: 'corpus',
        path: file,
        text,
        bytes: Buffer.byteLength(text),
        entry_count: entry_count_of(text),
      };
    });
}

function generated_name(shape, size) {
  return `gen-${shape}-${size}`;
}

// Writes each generated catalogue once into `directory`; `large_shapes`, when given, are the
// only shapes of sizes of 100k entries and more.
function generated_inputs(directory, sizes, shapes, large_shapes = null) {
  const inputs = [];
  for (const size of sizes) {
    for (const shape of shapes) {
      if (large_shapes && SIZES[size] >= 100000 && !large_shapes.includes(shape)) continue;
      const text = generate_catalogue({ entries: SIZES[size], ...SHAPES[shape] });
      const name = generated_name(shape, size);
      const file = path.join(directory, name + '.json');
      fs.writeFileSync(file, text);
      inputs.push({
        name,
        group: 'generated',
        shape,
        size,
        path: file,
        text,
        bytes: Buffer.byteLength(text),
        entry_count: SIZES[size],
      });
    }
  }
  return inputs;
}

function make_temp_directory() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'korvath-bench-'));
  process.on('exit', () => fs.rmSync(directory, { recursive: true, force: true }));
  return directory;
}

module.exports = { DEFAULT_CORPUS, corpus_inputs, generated_inputs, make_temp_directory, entry_count_of };
