// A catalogue through parseJson, shaped as the nested reader gives one: its entries, and as a
// syntax-error the first place where the text stops being one JSON object of string values (a
// nested object, an array, another kind of value, a missing comma or colon, invalid string
// content, trailing text, or the end of a cut-off file). Past that place parseJson may pair keys
// and values that the text does not pair, so only the entries before it are kept. jsonc-parser
// tokenizes; this walks its tokens through the one shape a flat catalogue has.
'use strict';
const { constants } = require('node:buffer');
const { createScanner, SyntaxKind: Kind, ScanError } = require('jsonc-parser');
const { escape_controls } = require('../lint/escape.js');
const { position_finder, is_before } = require('./positions.js');

const excerpt_length = 32;

function excerpt(raw) {
  const shown = raw.length > excerpt_length ? `${raw.slice(0, excerpt_length - 1)}…` : raw;
  return escape_controls(shown);
}

// What the token under the scanner is, as "found ..." names it.
function describe(scanner, text, in_value_place) {
  const raw = text.substr(scanner.getTokenOffset(), scanner.getTokenLength());
  switch (scanner.getToken()) {
    case Kind.OpenBraceToken: return in_value_place ? 'a nested object' : 'an opening brace';
    case Kind.CloseBraceToken: return 'a closing brace';
    case Kind.OpenBracketToken: return 'an array';
    case Kind.CloseBracketToken: return 'a closing bracket';
    case Kind.CommaToken: return 'a comma';
    case Kind.ColonToken: return 'a colon';
    case Kind.NullKeyword: case Kind.TrueKeyword: case Kind.FalseKeyword: return raw;
    case Kind.NumericLiteral: return `the number ${excerpt(raw)}`;
    case Kind.StringLiteral: return `the string ${excerpt(raw)}`;
    case Kind.LineCommentTrivia: case Kind.BlockCommentTrivia: return 'a comment, which JSON does not allow';
    case Kind.EOF: return 'the end of the file';
    default: return `the text ${excerpt(raw)}`;
  }
}

const hex4 = (code) => code.toString(16).toUpperCase().padStart(4, '0');
const is_high_surrogate = (code) => code >= 0xd800 && code <= 0xdbff;
const is_low_surrogate = (code) => code >= 0xdc00 && code <= 0xdfff;

// The first escape in a string's source text that JSON does not know, or, in a value, that
// names half a surrogate pair: valid JSON, but text no UTF-8 catalogue can hold, and the module
// stops reading there.
function escape_problem(raw, in_value) {
  let high = null;
  for (const match of raw.matchAll(/\\(?:u([0-9a-fA-F]{4})|[^])/g)) {
    const code = match[1] === undefined ? null : parseInt(match[1], 16);
    if (code === null && !'"\\/bfnrt'.includes(match[0][1])) {
      const message = match[0][1] === 'u' ? '\\u not followed by four hexadecimal digits'
        : `an escape JSON does not know: ${escape_controls(match[0])}`;
      return { index: match.index, message };
    }
    if (!in_value) continue;
    if (high !== null) {
      if (match.index === high.index + 6 && is_low_surrogate(code)) {
        high = null;
        continue;
      }
      break;
    }
    if (is_high_surrogate(code)) high = { index: match.index, code };
    else if (is_low_surrogate(code)) return { index: match.index, message: `a lone surrogate \\u${hex4(code)}: a low half without its high half` };
  }
  if (high !== null) return { index: high.index, message: `a lone surrogate \\u${hex4(high.code)}: a high half without its low half` };
  return null;
}

// The first problem inside the string token under the scanner, as { offset, message }, or null.
function string_problem(scanner, text, in_value) {
  const start = scanner.getTokenOffset();
  const raw = text.substr(start, scanner.getTokenLength());
  const unended = scanner.getTokenError() === ScanError.UnexpectedEndOfString;
  if (scanner.getTokenError() === ScanError.None && !(in_value && raw.includes('\\u'))) return null;
  const problems = [];
  const control = raw.search(/[\u0000-\u001f]/);
  if (control !== -1) {
    const code = hex4(raw.charCodeAt(control));
    problems.push({ offset: start + control, message: `a control character (U+${code}) inside a string, which JSON needs escaped` });
  }
  const escape = escape_problem(raw, in_value);
  if (escape) problems.push({ offset: start + escape.index, message: escape.message });
  if (unended) {
    const end = start + raw.length;
    problems.push(end >= text.length ? { offset: text.length, message: 'the file ends inside a string' }
      : { offset: end, message: 'a line break inside a string, which JSON needs written as \\n' });
  }
  if (problems.length === 0) return null;
  return problems.reduce((first, problem) => (problem.offset < first.offset ? problem : first));
}

// { offset, message } of the first place where the text stops being a flat catalogue, or null.
function first_break(text) {
  const scanner = createScanner(text, false);
  if (text.startsWith('\ufeff')) scanner.setPosition(1);
  const next = () => {
    let token;
    do token = scanner.scan(); while (token === Kind.Trivia || token === Kind.LineBreakTrivia);
    return token;
  };
  const here = (message) => ({ offset: scanner.getTokenOffset(), message });
  const found = (in_value_place = false) => describe(scanner, text, in_value_place);
  const cut_off = { offset: text.length, message: "the file ends before the catalogue's closing brace" };

  let token = next();
  if (token !== Kind.OpenBraceToken) return here(`expected the catalogue's opening brace, found ${found(true)}`);
  token = next();
  let comma = null;
  while (token !== Kind.CloseBraceToken || comma !== null) {
    if (token === Kind.EOF) return cut_off;
    if (token === Kind.CloseBraceToken) return { offset: comma, message: 'trailing comma after the last entry' };
    if (token !== Kind.StringLiteral) return here(`expected ${comma === null ? 'a key or the closing brace' : 'a key'}, found ${found()}`);
    const key_problem = string_problem(scanner, text, false);
    if (key_problem) return key_problem;

    token = next();
    if (token === Kind.EOF) return cut_off;
    if (token !== Kind.ColonToken) return here(`expected a colon after the key, found ${found()}`);

    token = next();
    if (token === Kind.EOF) return cut_off;
    if (token !== Kind.StringLiteral) return here(`expected a string value, found ${found(true)}`);
    const value_problem = string_problem(scanner, text, true);
    if (value_problem) return value_problem;

    token = next();
    if (token === Kind.EOF) return cut_off;
    if (token === Kind.CloseBraceToken) {
      comma = null;
      break;
    }
    if (token === Kind.StringLiteral) return here(`missing comma before ${found()}`);
    if (token !== Kind.CommaToken) return here(`expected a comma or the closing brace, found ${found()}`);
    comma = scanner.getTokenOffset();
    token = next();
  }
  token = next();
  if (token !== Kind.EOF) return here(`trailing text after the closing brace: ${found()}`);
  return null;
}

// parseJson gives keys as written; the rules compare them decoded, as JSON reads them.
function decoded_key(raw) {
  if (!raw.includes('\\')) return raw;
  try {
    return JSON.parse(`"${raw}"`);
  } catch {
    return raw;
  }
}

function entry_of(message) {
  // Each accessor crosses into the native module, so every field is read once.
  const { value, line, col } = message;
  const key = decoded_key(message.key);
  // parseJson gives no key positions: findings about a key stand at its value.
  return { path: [key], key, value, line, col, keyLine: line, keyCol: col };
}

function text_of(bytes) {
  try {
    // The byte order mark stays, so that columns on line 1 agree with the module's.
    return new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
  } catch (error) {
    if (error instanceof RangeError) throw new Error(`the text is longer than a JavaScript string can be (${constants.MAX_STRING_LENGTH} characters)`);
    throw error;
  }
}

// { entries, problems } of a catalogue's bytes; `messages` are parseJsonFile's, when it read them.
function flat_catalogue(korvath, bytes, messages = korvath.parseJson(bytes)) {
  const entries = messages.map(entry_of);
  const text = text_of(bytes);
  const problem = first_break(text);
  if (problem === null) return { entries, problems: [] };
  const at = position_finder(text)(problem.offset);
  return { entries: entries.filter((entry) => is_before(entry, at)), problems: [{ rule: 'syntax-error', message: problem.message, ...at }] };
}

module.exports = { flat_catalogue };
