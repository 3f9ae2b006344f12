'use strict';
// Synthetic flat catalogues, the same bytes on every machine: a fixed seed, integer-only
// pseudo-random numbers and fixed word lists. The native benchmark reads the files that
// write_catalogues makes, so both benchmarks walk identical texts:
//   node bench/lib/generate.js DIR [SHAPE:SIZE ...]   (default: every shape at 1k, 10k and 100k)

const SEED = 0x6b6f7276; // "korv"

// mulberry32: 32-bit state, integer arithmetic only, easy to mirror in C++.
function make_random(seed) {
  let state = seed >>> 0;
  return function next_u32() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = Math.imul(state ^ (state >>> 15), state | 1) >>> 0;
    t = ((t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t) >>> 0;
    return (t ^ (t >>> 14)) >>> 0;
  };
}

const ASCII_WORDS = [
  'account', 'settings', 'message', 'room', 'user', 'error', 'invite', 'share', 'upload', 'server',
  'notification', 'profile', 'security', 'device', 'session', 'search', 'channel', 'thread', 'reply',
  'delete', 'confirm', 'cancel', 'the', 'a', 'to', 'of', 'your', 'is', 'not', 'available', 'failed',
  'please', 'try', 'again', 'later', 'could', 'verify', 'key', 'backup', 'encryption', 'link', 'preview',
];
// Two-, three- and four-byte UTF-8 words: accented Latin, Cyrillic, CJK, an emoji (a surrogate
// pair once in a JS string).
const MULTIBYTE_WORDS = [
  'café', 'réglages', 'größe', 'сообщение', 'комната', 'ошибка', 'メッセージ', '設定', '共有',
  'アップロード', 'サーバー', '通知', '暗号化', '검색', '채널', '✓', '…', '🔑', '📎',
];
// Escapes of the catalogue syntax, as they stand in the text, and the character each means.
const ESCAPES = ['\\"', '\\n', '\\\\', '\\t', '\\/', '\\u00e9', '\\u20AC', '\\uD83D\\uDE00'];
const KEY_JOINERS = ['.', '_', ' '];

function pick(random, list) {
  return list[random() % list.length];
}

// One catalogue: `{`, one `  "key": "value"` per line, `}`; keys are unique (the entry number
// ends each) and never hold an escape.
function generate_catalogue({ entries, multibyte, escapes }) {
  const random = make_random(SEED ^ (entries >>> 0) ^ (multibyte ? 0x100 : 0) ^ (escapes ? 0x200 : 0));
  const word = () => (multibyte && random() % 3 === 0 ? pick(random, MULTIBYTE_WORDS) : pick(random, ASCII_WORDS));
  const lines = new Array(entries);
  for (let i = 0; i < entries; i++) {
    const key_words = 2 + (random() % 3);
    const joiner = pick(random, KEY_JOINERS);
    let key = word();
    for (let w = 1; w < key_words; w++) key += joiner + word();
    key += '_' + i;
    const value_words = 3 + (random() % 6);
    let value = word();
    for (let w = 1; w < value_words; w++) {
      value += ' ';
      if (escapes && random() % 16 === 0) value += pick(random, ESCAPES);
      value += word();
    }
    lines[i] = '  "' + key + '": "' + value + '"';
  }
  return '{\n' + lines.join(',\n') + '\n}\n';
}

const SIZES = { 1: 1, '1k': 1000, '10k': 10000, '100k': 100000, '1m': 1000000 };
const SHAPES = {
  ascii: { multibyte: false, escapes: false },
  'ascii-esc': { multibyte: false, escapes: true },
  mb: { multibyte: true, escapes: false },
  'mb-esc': { multibyte: true, escapes: true },
};

// Writes gen-SHAPE-SIZE.json into `dir` for every shape and size named; answers the paths.
function write_catalogues(dir, shapes, sizes) {
  const fs = require('node:fs');
  const path = require('node:path');
  fs.mkdirSync(dir, { recursive: true });
  const files = [];
  for (const size of sizes) {
    for (const shape of shapes) {
      if (!SIZES[size] || !SHAPES[shape]) throw new Error(`unknown catalogue ${shape}:${size}`);
      const file = path.join(dir, `gen-${shape}-${size}.json`);
      fs.writeFileSync(file, generate_catalogue({ entries: SIZES[size], ...SHAPES[shape] }));
      files.push(file);
    }
  }
  return files;
}

module.exports = { SEED, SIZES, SHAPES, make_random, generate_catalogue, write_catalogues };

if (require.main === module) {
  const [dir, ...wanted] = process.argv.slice(2);
  if (!dir) {
    process.stderr.write('usage: node bench/lib/generate.js DIR [SHAPE:SIZE ...]\n');
    process.exit(2);
  }
  if (wanted.length === 0) {
    write_catalogues(dir, Object.keys(SHAPES), ['1k', '10k', '100k']);
  } else {
    for (const spec of wanted) {
      const [shape, size] = spec.split(':');
      write_catalogues(dir, [shape], [size]);
    }
  }
}
