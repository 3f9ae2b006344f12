// The system's own words for the file failures that the tests provoke, with the error number
// and the failing call. Linux's texts are fixed. Windows words them in the user's language (and
// Wine otherwise than Windows), so there the text is the one the module reports for a path that
// fails that way, and the number and the call are what is held to.
'use strict';
const os = require('node:os');
const path = require('node:path');

const { root } = require('./addons');

function windows_failure(file, errno, syscall) {
  try {
    require(root).parseJsonFile(file);
  } catch (error) {
    return { message: error.message, errno, syscall };
  }
  throw new Error(`${file} was read`);
}

module.exports = process.platform === 'win32'
  ? {
    missing: windows_failure(path.join(os.tmpdir(), 'korvath-missing.json'), 2, 'open'),
    missing_folder: windows_failure(path.join(os.tmpdir(), 'korvath-missing', 'missing.json'), 3, 'open'),
    // A directory is no file to CreateFileW: access is denied at once.
    directory: windows_failure(os.tmpdir(), 5, 'open'),
    not_a_directory: windows_failure(path.join(__filename, 'below'), 3, 'open'),
  }
  : {
    missing: { message: 'No such file or directory (os error 2)', errno: 2, syscall: 'open' },
    missing_folder: { message: 'No such file or directory (os error 2)', errno: 2, syscall: 'open' },
    // A directory opens; reading it is what fails.
    directory: { message: 'Is a directory (os error 21)', errno: 21, syscall: 'read' },
    not_a_directory: { message: 'Not a directory (os error 20)', errno: 20, syscall: 'open' },
  };
