// The description of a rejected value, for the message that reports it, for the types that
// have more to say than their name (the module names the others from the host's own type):
// "Boolean true", "Number 42", "Object " and what JSON.stringify makes of the value, and
// "function NAME(..) " ("anonymous" for an empty name). A description longer than `limit`
// characters (UTF-16 units) is cut to it, never between the halves of a surrogate pair, and
// ends in an ellipsis. A function whose name is not a string is not described (its own
// description could lead back here): the answer is then undefined.
//
// The work is bounded as well: once the JSON text runs past what a description can show the
// serialisation stops, and its first characters are what is shown. A short text is
// JSON.stringify's own answer, unchanged. The serialisation itself stays the global
// JSON.stringify's, as it is when the description is made (its order of reads, toJSON calls,
// getters, proxy traps and errors): a replacer that hands every value back as it came follows
// along and writes the same text as it goes, so that it can stop the walk by throwing. Three
// things are done in the replacer instead of after it, each exactly once as JSON.stringify
// would: boxed primitives are unboxed, and a typed array longer than the limit is replaced by
// its first elements, the only ones a cut text can show (JSON.stringify would list all its
// indices before serialising the first). A Buffer given itself is written from its bytes, as
// its toJSON would make it, without the array of every byte that toJSON builds.
//
// Evaluated once per environment; the builtins it uses are taken then.
(function make_describe_value() {
  'use strict';

  const { apply, getOwnPropertyDescriptor, getPrototypeOf } = Reflect;
  const { isArray } = Array;
  const { isFinite } = Number;
  const { create } = Object;
  const quote = JSON.stringify;
  const is_raw_json = typeof JSON.isRawJSON === 'function' ? JSON.isRawJSON : () => false;
  const typed_array_prototype = getPrototypeOf(Uint8Array.prototype);
  const typed_array_length = getOwnPropertyDescriptor(typed_array_prototype, 'length').get;
  const typed_array_tag = getOwnPropertyDescriptor(typed_array_prototype, Symbol.toStringTag).get;
  const number_value = Number.prototype.valueOf;
  const string_value = String.prototype.valueOf;
  const boolean_value = Boolean.prototype.valueOf;
  const bigint_value = BigInt.prototype.valueOf;
  const slice = String.prototype.slice;
  const char_code_at = String.prototype.charCodeAt;
  const global_object = globalThis;
  const buffer_to_json = typeof Buffer === 'function' ? Buffer.prototype.toJSON : undefined;
  const stop = create(null);

  // Whether `value` has the internal slot that `unbox` (a valueOf of a box class) reads.
  function boxed(value, unbox) {
    try {
      apply(unbox, value, []);
      return true;
    } catch {
      return false;
    }
  }

  // The element count of a typed array, or -1 for any other value.
  function typed_length(value) {
    return apply(typed_array_tag, value, []) === undefined ? -1 : apply(typed_array_length, value, []);
  }

  // The toJSON that a property read would find, looked up without running a getter: only a
  // data property can be recognised as Buffer's own.
  function own_to_json(value) {
    for (let object = value; object !== null; object = getPrototypeOf(object)) {
      const descriptor = getOwnPropertyDescriptor(object, 'toJSON');
      if (descriptor !== undefined) return descriptor.value;
    }
    return undefined;
  }

  // What JSON.stringify makes of `value`, or its first characters once there are more than
  // `limit` of them.
  function json_text(value, limit) {
    const stringify = global_object.JSON.stringify;
    let text = '';
    // The arrays and objects being written, innermost last, each with its member count.
    const open = [];

    function write(part) {
      text += part;
      if (text.length > limit) throw stop;
    }

    // Of a string written at the end of the text only the first `limit` + 1 characters can be
    // kept; the rest need not be quoted or copied.
    function cut(string) {
      return string.length > limit + 2 ? apply(slice, string, [0, limit + 2]) : string;
    }

    // A surrogate pair cut in two by `cut` is quoted as an escape, which changes only
    // characters past the kept ones.
    function write_quoted(string) {
      write(quote(cut(string)));
    }

    function write_value(value) {
      if (value === null) return write('null');
      switch (typeof value) {
        case 'boolean':
          return write(value ? 'true' : 'false');
        case 'number':
          return write(isFinite(value) ? `${value}` : 'null');
        case 'string':
          return write_quoted(value);
        case 'object':
          if (is_raw_json(value)) return write(cut(value.rawJSON));
          if (isArray(value)) {
            open.push({ holder: value, array: true, members: 0 });
            return write('[');
          }
          open.push({ holder: value, array: false, members: 0 });
          return write('{');
        default:
          return undefined;
      }
    }

    function replacer(key, value) {
      while (open.length > 0 && open[open.length - 1].holder !== this) write(open.pop().array ? ']' : '}');
      if (typeof value === 'object' && value !== null) {
        if (boxed(value, number_value)) value = +value;
        else if (boxed(value, string_value)) value = `${value}`;
        else if (boxed(value, boolean_value)) value = apply(boolean_value, value, []);
        else if (typed_length(value) > limit) {
          const first = create(null);
          for (let i = 0; i <= limit; i++) first[i] = value[i];
          value = first;
        }
      }
      // JSON.stringify throws for a bigint, boxed or not, once it gets it back.
      if (typeof value === 'bigint' || (typeof value === 'object' && boxed(value, bigint_value))) return value;
      const absent = value === undefined || typeof value === 'function' || typeof value === 'symbol';
      const holder = open[open.length - 1];
      if (holder === undefined) {
        if (!absent) write_value(value);
      } else if (holder.array) {
        if (holder.members++ > 0) write(',');
        if (absent) write('null');
        else write_value(value);
      } else if (!absent) {
        if (holder.members++ > 0) write(',');
        write_quoted(key);
        write(':');
        write_value(value);
      }
      return value;
    }

    try {
      const length = typeof value === 'object' && value !== null ? typed_length(value) : -1;
      if (length > limit && buffer_to_json !== undefined && own_to_json(value) === buffer_to_json) {
        write('{"type":"Buffer","data":[');
        for (let i = 0; ; i++) write(`${i > 0 ? ',' : ''}${value[i]}`);
      }
      return apply(stringify, undefined, [value, replacer]);
    } catch (error) {
      if (error === stop) return text;
      throw error;
    }
  }

  // `description`, or its first `limit` characters and an ellipsis; one less where the cut
  // would part a surrogate pair.
  function bounded(description, limit) {
    if (description.length <= limit) return description;
    const last = apply(char_code_at, description, [limit - 1]);
    const next = apply(char_code_at, description, [limit]);
    const kept = (last & 0xfc00) === 0xd800 && (next & 0xfc00) === 0xdc00 ? limit - 1 : limit;
    return `${apply(slice, description, [0, kept])}\u2026`;
  }

  const object_prefix = 'Object ';

  return function describe_value(value, limit) {
    switch (typeof value) {
      case 'boolean':
        return `Boolean ${value}`;
      case 'number':
        return `Number ${value}`;
      case 'function': {
        const name = value.name;
        if (typeof name !== 'string') return undefined;
        return bounded(name.length === 0 ? 'function anonymous(..) ' : `function ${name}(..) `, limit);
      }
      default:
        // JSON.stringify answers undefined for some objects (a toJSON that returns nothing), which
        // then reads "undefined".
        return bounded(`${object_prefix}${json_text(value, limit - object_prefix.length)}`, limit);
    }
  };
})();
