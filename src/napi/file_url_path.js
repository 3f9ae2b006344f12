// The file path that a file: URL names, as Node's fs functions take it from a URL object (or
// an object that looks like one to them): the pathname percent-decoded. On POSIX systems the
// host must be empty; on Windows a host names a UNC share, slashes become backslashes and the
// path must start with a drive letter. Answers undefined for any value that fs would not read
// as such a URL, including a URL of another scheme or host, one whose path holds an encoded
// separator, or one that does not decode.
//
// The module calls the factory once per environment, telling it whether paths are Windows
// paths; the builtin it uses is taken then.
(function make_file_url_path(windows) {
  'use strict';

  const decode = decodeURIComponent;

  // Whether `pathname` holds %2F (an encoded '/') or, on Windows, %5C (an encoded '\').
  function encodes_separator(pathname) {
    for (let i = 0; i + 2 < pathname.length; i++) {
      if (pathname[i] !== '%') continue;
      const code = `${pathname[i + 1]}${pathname[i + 2]}`.toLowerCase();
      if (code === '2f' || (windows && code === '5c')) return true;
    }
    return false;
  }

  return function file_url_path(value) {
    if (!(value.href && value.protocol && value.auth === undefined && value.path === undefined)) return undefined;
    if (value.protocol !== 'file:') return undefined;
    const hostname = `${value.hostname}`;
    if (hostname !== '' && !windows) return undefined;
    let pathname = `${value.pathname}`;
    if (encodes_separator(pathname)) return undefined;
    if (windows) pathname = pathname.replaceAll('/', '\\');
    try {
      pathname = decode(pathname);
    } catch {
      return undefined;
    }
    if (!windows) return pathname;
    if (hostname !== '') return `\\\\${hostname}${pathname}`;
    // \C:\dir: a drive letter and a colon, or fs refuses the URL as not absolute.
    const letter = pathname.charCodeAt(1) | 0x20;
    if (letter < 0x61 || letter > 0x7a || pathname[2] !== ':') return undefined;
    return pathname.slice(1);
  };
});
