// Positions between the three ways of counting a place in a text: the reader's 1-based line and
// byte column, the JavaScript string offsets (UTF-16 units) that the source parsers give, and
// the client's LSP positions, counted in UTF-8 bytes or UTF-16 units as negotiated.
'use strict';

const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

function line_starts_of_bytes(bytes) {
  const starts = [0];
  for (let at = bytes.indexOf(0x0a); at !== -1; at = bytes.indexOf(0x0a, at + 1)) starts.push(at + 1);
  return Uint32Array.from(starts);
}

function line_starts_of_string(text) {
  const starts = [0];
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  return Uint32Array.from(starts);
}

// The 0-based line whose start is the last one at or before `offset`.
function line_holding(starts, offset) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

// Number of UTF-16 units in the first `byte_count` bytes of a line's text (a JS string).
function units_for_bytes(line_text, byte_count) {
  let bytes = 0;
  let units = 0;
  while (bytes < byte_count && units < line_text.length) {
    const code_point = line_text.codePointAt(units);
    bytes += code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    units += code_point > 0xffff ? 2 : 1;
  }
  return units;
}

// A catalogue's bytes as the reader saw them. A file's byte order mark is part of line 1 there,
// while editors hide it from the document, so it is taken off line 1 on the way out.
class ByteText {
  constructor(bytes) {
    this.bytes = bytes;
    this.bom = bytes.length >= 3 && bytes[0] === BOM[0] && bytes[1] === BOM[1] && bytes[2] === BOM[2] ? 3 : 0;
    this.starts = null;
  }

  line_starts() {
    if (this.starts === null) this.starts = line_starts_of_bytes(this.bytes);
    return this.starts;
  }

  get line_count() {
    return this.line_starts().length;
  }

  line_bytes(line0) {
    const starts = this.line_starts();
    const end = line0 + 1 < starts.length ? starts[line0 + 1] : this.bytes.length;
    return this.bytes.subarray(starts[line0], end);
  }

  // Byte offset of the reader's (line, col), and back.
  offset_of(line, col) {
    return this.line_starts()[line - 1] + col - 1;
  }

  line_col_of(offset) {
    const starts = this.line_starts();
    const line0 = line_holding(starts, offset);
    return { line: line0 + 1, col: offset - starts[line0] + 1 };
  }

  // The client position of the reader's (line, col): col is the 1-based byte column.
  to_client(line, col, encoding) {
    const line0 = line - 1;
    const skip = line0 === 0 ? this.bom : 0;
    if (encoding === 'utf-8') return { line: line0, character: col - 1 - skip };
    const starts = this.line_starts();
    if (line0 >= starts.length) return { line: line0, character: 0 };
    const start = starts[line0] + skip;
    const before = this.bytes.subarray(start, starts[line0] + col - 1);
    // Pure-ASCII prefixes are the common case: bytes and units agree there.
    let ascii = true;
    for (let i = 0; i < before.length; i += 1) {
      if (before[i] >= 0x80) {
        ascii = false;
        break;
      }
    }
    return { line: line0, character: ascii ? before.length : before.toString('utf8').length };
  }

  // The reader's (line, col) of a client position, or null when it lies outside the text.
  from_client(position, encoding) {
    const starts = this.line_starts();
    if (!valid_position(position) || position.line >= starts.length) return null;
    const line_bytes = this.line_bytes(position.line);
    const skip = position.line === 0 ? this.bom : 0;
    let byte;
    if (encoding === 'utf-8') {
      byte = position.character + skip;
    } else {
      const text = line_bytes.subarray(skip).toString('utf8');
      if (position.character > text.length) return null;
      byte = Buffer.byteLength(text.slice(0, position.character)) + skip;
    }
    if (byte > line_bytes.length) return null;
    return { line: position.line + 1, col: byte + 1 };
  }
}

// A source file's text, where the parsers count UTF-16 offsets.
class StringText {
  constructor(text) {
    this.text = text;
    this.starts = null;
  }

  line_starts() {
    if (this.starts === null) this.starts = line_starts_of_string(this.text);
    return this.starts;
  }

  line_of(offset) {
    return line_holding(this.line_starts(), offset);
  }

  to_client(offset, encoding) {
    const line = this.line_of(offset);
    const start = this.line_starts()[line];
    const character = encoding === 'utf-8' ? Buffer.byteLength(this.text.slice(start, offset)) : offset - start;
    return { line, character };
  }

  range_to_client(start, end, encoding) {
    return { start: this.to_client(start, encoding), end: this.to_client(end, encoding) };
  }

  // The UTF-16 offset of a client position, or null when it lies outside the text.
  from_client(position, encoding) {
    const starts = this.line_starts();
    if (!valid_position(position) || position.line >= starts.length) return null;
    const start = starts[position.line];
    const end = position.line + 1 < starts.length ? starts[position.line + 1] : this.text.length;
    const line_text = this.text.slice(start, end);
    let units = position.character;
    if (encoding === 'utf-8') {
      if (position.character > Buffer.byteLength(line_text)) return null;
      units = units_for_bytes(line_text, position.character);
    } else if (units > line_text.length) {
      return null;
    }
    return start + units;
  }
}

function valid_position(position) {
  return (
    position !== null &&
    typeof position === 'object' &&
    Number.isInteger(position.line) &&
    Number.isInteger(position.character) &&
    position.line >= 0 &&
    position.character >= 0
  );
}

// Does the reader's (line, col) lie on an entry's token? Its end counts too: a cursor just after the closing
// quote is still on the token.
function token_contains(line, col, start_line, start_col, end_line, end_col) {
  if (line < start_line || line > end_line) return false;
  if (line === start_line && col < start_col) return false;
  if (line === end_line && col > end_col) return false;
  return true;
}

module.exports = { ByteText, StringText, token_contains, units_for_bytes };
