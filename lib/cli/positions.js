// Turns offsets into a decoded catalogue text into the positions the module reports: 1-based
// lines that end at "\n" only, and 1-based byte columns of the text's UTF-8 form.
'use strict';

function position_finder(text) {
  const line_starts = [0];
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) line_starts.push(at + 1);
  return function position_of(offset) {
    let low = 0;
    let high = line_starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (line_starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    const before = text.slice(line_starts[low], offset);
    return { line: low + 1, col: Buffer.byteLength(before, 'utf8') + 1 };
  };
}

// Whether position a comes before position b.
function is_before(a, b) {
  return a.line < b.line || (a.line === b.line && a.col < b.col);
}

module.exports = { position_finder, is_before };
