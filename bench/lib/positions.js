'use strict';
// Turning a UTF-16 index into a JS string into the 1-based line and byte column of the
// catalogue's UTF-8 form. Lines end at LF only, as in the module.

// Index of the first character of every line.
function line_starts(text) {
  const starts = [0];
  let at = text.indexOf('\n');
  while (at !== -1) {
    starts.push(at + 1);
    at = text.indexOf('\n', at + 1);
  }
  return starts;
}

// UTF-8 length of text[begin, end); a surrogate pair counts 2 + 2.
function utf8_length(text, begin, end) {
  let bytes = 0;
  for (let i = begin; i < end; i++) {
    const unit = text.charCodeAt(i);
    bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : unit >= 0xd800 && unit <= 0xdfff ? 2 : 3;
  }
  return bytes;
}

// The reference conversion, used to check results: the position of the character after the
// value's opening quote at `quote_index`, as {line, col} with col counted in bytes from the
// line's first byte (the 1-based byte column of the quote).
function make_position_finder(text) {
  const starts = line_starts(text);
  return function position_of_quote(quote_index) {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >>> 1;
      if (starts[mid] <= quote_index) lo = mid;
      else hi = mid - 1;
    }
    return { line: lo + 1, col: Buffer.byteLength(text.slice(starts[lo], quote_index)) + 1 };
  };
}

module.exports = { line_starts, utf8_length, make_position_finder };
