// Compiled, never run: the plain lines are what the declarations must let a caller write; each
// line under an expect-error directive is what they must refuse (tsc fails if it compiles).
import { parseJson, parseJsonFile, Message, readCatalogue, readCatalogueFile, CatalogueEntry } from 'korvath';

const messages: Message[] = parseJson('{"greeting": "Hello"}');
const from_file: readonly Message[] = parseJsonFile('locales/en.json');

for (const message of [...messages, ...from_file]) {
  const key: string = message.key;
  const value: string = message.value;
  const line: number = message.line;
  const col: number = message.col;
  message.value = `${key}: ${value} at ${line}:${col}`;
  const plain: { key: string; value: string; line: number; col: number } = message.toJSON();
  void plain;
  message.line = line + 1;
}

const first: Message | undefined = messages[0];
if (first instanceof Message) first.col = 1;

// Construction is for the parse functions alone.
// @ts-expect-error
new Message();

// @ts-expect-error
class Subclass extends Message {}

// @ts-expect-error
parseJson();
// @ts-expect-error
parseJson(42);
// @ts-expect-error
parseJson(new ArrayBuffer(8));
// @ts-expect-error
parseJsonFile({ pathname: '/x.json' });

// Bytes are text or a path; a URL-shaped object is a path.
const from_bytes: Message[] = parseJson(new Uint8Array([0x7b, 0x7d]));
parseJsonFile(new Uint8Array([0x61]));
parseJsonFile({ href: 'file:///x.json', protocol: 'file:', hostname: '', pathname: '/x.json' });
void from_bytes;

// @ts-expect-error
messages[0].key = 1;
// @ts-expect-error
messages[0].line = '2';
// @ts-expect-error
messages[0].missing;

// Thrown failures carry a string code.
try {
  parseJsonFile('missing.json');
} catch (error) {
  const code: unknown = (error as { code?: unknown }).code;
  if (typeof code === 'string') messages.length = code.length;
}

// The nested reader: instances by default, plain objects on request, problems beside them.
const read = readCatalogue('{"a": {"b": "x"}}', { separator: '/' });
for (const entry of read.entries) {
  const segments: (string | number)[] = entry.path;
  const range: number[] = [entry.line, entry.col, entry.endLine, entry.endCol, entry.keyLine, entry.keyCol, entry.keyEndLine, entry.keyEndCol];
  const joined: string = entry.key + entry.value + segments.length + range.length;
  if (entry instanceof CatalogueEntry) JSON.stringify(entry.toJSON()) + joined;
  // @ts-expect-error
  entry.value = 'read-only';
}
const plain: string = readCatalogueFile('locales/en/common.json', { plain: true }).entries[0].key;
const rule: 'not-a-string' | 'syntax-error' = read.problems[0].rule + plain === '' ? 'syntax-error' : 'not-a-string';
// @ts-expect-error
new CatalogueEntry();
// @ts-expect-error
readCatalogue('{}', { separator: 1 });
void rule;
