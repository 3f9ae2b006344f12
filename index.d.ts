/**
 * Native reader of flat JSON message catalogues: a UTF-8 text whose top level is one object
 * mapping string keys to string values. Every entry comes back as a {@link Message} with its
 * key, its value with backslash escapes decoded, and the position of the value in the text.
 *
 * The reader is built for speed on well-formed catalogues, not for validation: where the text
 * stops making sense, the walk ends and the entries found so far are the result.
 *
 * Failures (an argument that is not a string, a file that cannot be read, a host failure) are
 * thrown as `Error` objects with a string `code` such as `"StringExpected"`,
 * `"NumberExpected"`, `"InvalidArg"` or `"GenericFailure"`.
 *
 * @packageDocumentation
 */

/**
 * One catalogue entry. Instances are made only by {@link parseJson} and {@link parseJsonFile};
 * the class cannot be constructed from JavaScript (`new Message()` throws).
 *
 * The four properties are accessors on the prototype: an instance has no own keys, and
 * `JSON.stringify(message)` gives `{}`. Each read makes a fresh value from the native record;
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
 * @param text The catalogue's text.
 * @returns One {@link Message} per entry.
 * @throws `Error` with `code` `"StringExpected"` when `text` is not a string.
 */
export declare function parseJson(text: string): Message[];

/**
 * Reads a whole catalogue file (a relative path is resolved against the current working
 * directory) and returns its entries in source order. The file must be valid UTF-8.
 *
 * @param path The file's path.
 * @returns One {@link Message} per entry.
 * @throws `Error` with `code` `"StringExpected"` when `path` is not a string, and with `code`
 *   `"GenericFailure"` when the file cannot be opened or read (the message ends with
 *   `(os error N)`), when its bytes are not valid UTF-8, or when the path holds a NUL character.
 *   A failed system call's error is a {@link FileSystemError}.
 */
export declare function parseJsonFile(path: string): Message[];
