/**
 * Native reader of JSON message catalogues. {@link parseJson} reads flat ones (a UTF-8 text
 * whose top level is one object mapping string keys to string values): every entry comes back
 * as a {@link Message} with its key, its value with backslash escapes decoded, and the position
 * of the value in the text. {@link readCatalogue} reads nested ones too (see below).
 *
 * The reader is built for speed on well-formed catalogues, not for validation: where the text
 * stops making sense, the walk ends and the entries found so far are the result.
 *
 * Failures (an argument of the wrong type, a file that cannot be read, a host failure) are
 * thrown as `Error` objects with a string `code` such as `"StringExpected"`,
 * `"NumberExpected"`, `"InvalidArg"`, `"GenericFailure"` or `"ERR_ACCESS_DENIED"`. The one
 * exception is `new Message()`, which throws an `Error` without a `code`.
 *
 * @packageDocumentation
 */

/**
 * One catalogue entry. Instances are made only by {@link parseJson} and {@link parseJsonFile};
 * the class cannot be constructed from JavaScript (`new Message()` throws).
 *
 * The four properties are accessors on the prototype: an instance has no own keys, and
 * `JSON.stringify(message)` gives the four fields through {@link Message.toJSON}. The entries
 * of one call share one native block, which any one of them keeps alive. Each read makes a
 * fresh value from the native record;
 * an assignment converts its argument and throws, leaving the property unchanged, when the
 * argument is of the wrong type.
 */
export declare class Message {
  private constructor();

  /** The entry's key, exactly as written between its quotes (escapes are not decoded). */
  key: string;

  /** The entry's value with its backslash escapes decoded. Assigning a non-string throws `StringExpected`. */
  value: string;

  /**
   * The 1-based line on which the value stands. Lines end at a newline byte (`\n`) only.
   * Assigning anything but a number throws `NumberExpected`; a number is stored as an
   * unsigned 32-bit integer.
   */
  line: number;

  /**
   * The value's byte column: the number of UTF-8 bytes from the first byte of its line to the
   * first byte of the value, which is the 1-based byte column of the value's opening quote.
   * Counts bytes, not UTF-16 units or characters. Assigning anything but a number throws
   * `NumberExpected`; a number is stored as an unsigned 32-bit integer.
   */
  col: number;

  /** The four fields as a plain object, which `JSON.stringify` uses; not enumerable. */
  toJSON(): { key: string; value: string; line: number; col: number };
}

/**
 * A WHATWG `URL` as `fs` takes one for a path (any object with these properties, a `URL`
 * instance included). Only the `file:` scheme on an empty host (or `localhost`) names a file.
 */
export interface FileUrl {
  readonly href: string;
  readonly protocol: string;
  readonly hostname: string;
  readonly pathname: string;
}

/**
 * What {@link parseJsonFile} throws when a system call fails, e.g.
 * `{ code: "GenericFailure", errno: 2, syscall: "open", path: "missing.json" }` with the message
 * `No such file or directory (os error 2)`.
 */
export interface FileSystemError extends Error {
  code: "GenericFailure";
  /** The system's error number, the `N` of the message's `(os error N)`. */
  errno: number;
  /** The call that failed: `"open"`, `"fstat"` or `"read"`. */
  syscall: string;
  /** The path as given. */
  path: string;
}

/**
 * Reads a catalogue from its text and returns its entries in source order.
 *
 * @param text The catalogue's text: a string, or its UTF-8 bytes as a `Uint8Array` (a `Buffer`
 *   included), which are copied before the parse starts and scanned without conversion.
 * @returns One {@link Message} per entry.
 * @throws `Error` with `code` `"StringExpected"` when `text` is neither a string nor a
 *   `Uint8Array` (other typed arrays, `ArrayBuffer` and `DataView` included; the message
 *   describes the value in at most 256 characters and an ellipsis), and with `code`
 *   `"GenericFailure"` when bytes are not valid UTF-8 (`stream did not contain valid UTF-8`),
 *   are 4 GiB or more, or when the text's memory cannot be allocated (`out of memory`).
 */
export declare function parseJson(text: string | Uint8Array): Message[];

/**
 * Reads a whole catalogue file (a relative path is resolved against the current working
 * directory) and returns its entries in source order. The file must be valid UTF-8.
 *
 * @param path The file's path, as `fs.readFileSync` takes it: a string, the path's bytes as a
 *   `Uint8Array` or `Buffer`, or a `file:` URL (percent-decoded as `fs` decodes it).
 * @returns One {@link Message} per entry.
 * @throws `Error` with `code` `"StringExpected"` when `path` is none of these (a URL of another
 *   scheme or host, or with an encoded `/`, included), with `code` `"ERR_ACCESS_DENIED"` (and
 *   `permission`, `resource` as Node's own error) when Node's permission model does not let
 *   the process read the file, and with `code` `"GenericFailure"` when the file cannot be opened
 *   or read (the message ends with `(os error N)`), when its bytes are not valid UTF-8, or when
 *   the path holds a NUL character. A failed system call's error is a {@link FileSystemError}.
 */
export declare function parseJsonFile(path: string | Uint8Array | FileUrl): Message[];

/** Options of {@link readCatalogue} and {@link readCatalogueFile}. */
export interface ReadOptions {
  /** What joins an entry's path into its `key`; `"."` when not given. Anything but a string throws `StringExpected`. */
  separator?: string;
  /**
   * Plain objects with every field (own, enumerable properties) instead of {@link CatalogueEntry}
   * instances: for callers that read every field of every entry or send entries on (servers,
   * indexers, linters).
   */
  plain?: boolean;
}

/**
 * One string leaf of a catalogue, as {@link readCatalogue} gives it. Instances are made only by
 * the reader (`new CatalogueEntry()` throws). The fields are read-only accessors on the
 * prototype, so an instance has no own keys; `JSON.stringify(entry)` gives every field through
 * a non-enumerable `toJSON`.
 *
 * Positions are 1-based lines (ended by `\n` only) and 1-based byte columns of the text's UTF-8
 * form. A range covers the token's quotes and ends just after the closing quote (exclusive), as
 * LSP ranges do; a string token never spans lines, so `endLine === line`.
 */
export declare class CatalogueEntry {
  private constructor();
  /** The segments from the top level down, member names decoded, array indices as numbers. */
  readonly path: (string | number)[];
  /** `path` joined by the separator (`.` by default). */
  readonly key: string;
  /** The value with its escapes decoded. */
  readonly value: string;
  /** Line of the value's opening quote, exactly as {@link parseJson} gives it. */
  readonly line: number;
  /** Byte column of the value's opening quote (bytes from the line's first byte to the value's first byte), as {@link parseJson} gives it. */
  readonly col: number;
  /** Line of the position just after the value's closing quote. */
  readonly endLine: number;
  /** Byte column just after the value's closing quote. */
  readonly endCol: number;
  /** Line of the key's token: the last member name of the path (for an array element, the array's own member name). */
  readonly keyLine: number;
  /** Byte column of the key token's opening quote. */
  readonly keyCol: number;
  /** Line of the position just after the key token's closing quote. */
  readonly keyEndLine: number;
  /** Byte column just after the key token's closing quote. */
  readonly keyEndCol: number;
  /** Every field above, as a plain object. */
  toJSON(): CatalogueEntryFields;
}

/** Every field of a {@link CatalogueEntry}, as `toJSON()` and the `plain` form give them. */
export interface CatalogueEntryFields {
  path: (string | number)[];
  key: string;
  value: string;
  line: number;
  col: number;
  endLine: number;
  endCol: number;
  keyLine: number;
  keyCol: number;
  keyEndLine: number;
  keyEndCol: number;
}

/**
 * What a catalogue says that a linter or an editor shows. `"not-a-string"`: a number, a boolean,
 * `null`, or an empty object or array where a message belongs (at its first byte).
 * `"syntax-error"`: where the text stops being JSON, saying what was expected there (for
 * example ``expected `,` or `}`, found the end of the text``); the entries before it are returned.
 */
export interface CatalogueProblem {
  rule: "not-a-string" | "syntax-error";
  message: string;
  line: number;
  col: number;
}

export interface CatalogueRead<Entry> {
  /** One per string leaf at any depth, in source order, duplicates kept. */
  entries: Entry[];
  problems: CatalogueProblem[];
}

/**
 * Reads a catalogue of any shape (nested objects, arrays) from its text. Follows JSON strictly;
 * never throws on what the catalogue says. Takes the inputs of {@link parseJson} and throws as it
 * does; an `options` that is not an object throws `ObjectExpected`.
 */
export declare function readCatalogue(text: string | Uint8Array, options?: ReadOptions & { plain?: false }): CatalogueRead<CatalogueEntry>;
export declare function readCatalogue(text: string | Uint8Array, options: ReadOptions & { plain: true }): CatalogueRead<CatalogueEntryFields>;
export declare function readCatalogue(text: string | Uint8Array, options?: ReadOptions): CatalogueRead<CatalogueEntry | CatalogueEntryFields>;

/** {@link readCatalogue} over a whole file, read as {@link parseJsonFile} reads it (same inputs, same errors). */
export declare function readCatalogueFile(path: string | Uint8Array | FileUrl, options?: ReadOptions & { plain?: false }): CatalogueRead<CatalogueEntry>;
export declare function readCatalogueFile(path: string | Uint8Array | FileUrl, options: ReadOptions & { plain: true }): CatalogueRead<CatalogueEntryFields>;
export declare function readCatalogueFile(path: string | Uint8Array | FileUrl, options?: ReadOptions): CatalogueRead<CatalogueEntry | CatalogueEntryFields>;
