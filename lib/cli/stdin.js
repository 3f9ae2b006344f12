// All the bytes of a file descriptor, read once and bounded as the module bounds a file: a
// catalogue is at most 4 GiB - 1 byte (lines and columns are 32-bit), and memory that cannot be
// had is "out of memory", not the end of the process. The module cannot read standard input
// itself: when it is a socket (as a parent process's pipe often is), /dev/stdin cannot be opened.
'use strict';
const fs = require('node:fs');

const catalogue_limit = 2 ** 32 - 1;
const first_chunk = 64 * 1024;
const largest_chunk = 64 * 1024 * 1024;

// { bytes } (a Buffer), or { too_large: true } once more than `limit` bytes have come. Throws the
// read's error, or "out of memory" where a buffer cannot be had.
function read_all(fd, limit = catalogue_limit) {
  const chunks = [];
  let total = 0;
  let chunk = null;
  let filled = 0;
  try {
    for (;;) {
      if (chunk === null || filled === chunk.length) {
        if (chunk !== null) chunks.push(chunk);
        // One byte past the limit tells a stream of exactly `limit` bytes from a longer one.
        const size = Math.min(first_chunk * 2 ** chunks.length, largest_chunk, limit + 1 - total);
        chunk = Buffer.allocUnsafe(size);
        filled = 0;
      }
      const read = fs.readSync(fd, chunk, filled, chunk.length - filled, null);
      if (read === 0) break;
      filled += read;
      total += read;
      if (total > limit) return { too_large: true };
    }
  } catch (error) {
    // Node throws a RangeError where an ArrayBuffer cannot be allocated.
    if (error instanceof RangeError) throw new Error('out of memory');
    // Windows reports the end of a pipe as an error.
    if (error.code !== 'EOF') throw error;
  }
  if (chunk !== null) chunks.push(chunk.subarray(0, filled));
  return { bytes: chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, total) };
}

module.exports = { read_all };
