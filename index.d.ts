/**
 * Native reader of flat JSON message catalogues: a UTF-8 text whose top level is one object
 * mapping string keys to string values. Every entry comes back as a {@link Message} with its
 * key, its value with backslash escapes decoded, and the position of the value in the text.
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
