// The file path that a file: URL names, as Node's fs functions take it from a URL object (or
// an object that looks like one to them): the pathname percent-decoded, on an empty host.
// Answers undefined for any value that fs would not read as such a URL, including a URL of
// another scheme or host, one whose path holds an encoded '/', or one that does not decode.
//
// Evaluated once per environment; the builtin it uses is taken then.
(function make_file_url_path() {
  'use strict';

  const decode = decodeURIComponent;

  return function file_url_path(value) {
    if (!(value.href && value.protocol && value.auth === undefined && value.path === undefined)) return undefined;
    if (value.protocol !== 'file:' || value.hostname !== '') return undefined;
    const pathname = `${value.pathname}`;
    for (let i = 0; i + 2 < pathname.length; i++) {
      if (pathname[i] === '%' && pathname[i + 1] === '2' && (pathname[i + 2] === 'f' || pathname[i + 2] === 'F')) {
        return undefined;
      }
    }
    try {
      return decode(pathname);
    } catch {
      return undefined;
    }
  };
})();
