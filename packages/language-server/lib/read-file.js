// Reads a file for the index, looking at what it is before reading it: a folder, a device, a
// link loop or a file past the size limit is a failure with a message, never a read.
'use strict';
const fs = require('node:fs');

function human_size(bytes) {
  const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB'];
  let size = bytes;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${size} bytes` : `${size.toFixed(1)} ${units[unit]}`;
}

// { bytes } or { failure: { code, message } }; code is "too-large" or "unreadable".
function read_file_checked(file, limit, what) {
  let stats;
  try {
    stats = fs.statSync(file);
  } catch (error) {
    return { failure: { code: 'unreadable', message: `${what} cannot be read: ${error.message}` } };
  }
  if (!stats.isFile()) return { failure: { code: 'unreadable', message: `${what} is not a regular file` } };
  if (stats.size > limit) {
    return {
      failure: {
        code: 'too-large',
        message: `${what} is ${human_size(stats.size)}, more than the ${human_size(limit)} the language server reads; it was not read`,
      },
    };
  }
  try {
    return { bytes: fs.readFileSync(file) };
  } catch (error) {
    return { failure: { code: 'unreadable', message: `${what} cannot be read: ${error.message}` } };
  }
}

module.exports = { read_file_checked };
