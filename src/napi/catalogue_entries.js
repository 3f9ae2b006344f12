'use strict';
// The JavaScript half of readCatalogue: CatalogueEntry's accessors, and the result of each call
// from the block the walk filled. The module compiles this at each module entry with the
// class's prototype; instance_batch.js makes the instances (each an object on the prototype
// with two private fields, its call's block and its index) and calls `defineAccessors` with
// the two functions that read them back. Per call the module hands `prepare` the block:
//
// - `numbers`, one Uint32Array: ENTRY_FIELDS numbers per entry, then NODE_FIELDS per path node,
//   then PROBLEM_FIELDS per problem (layouts below);
// - `places`, the entries' positions, ENTRY_PLACES per entry: a Uint16Array when every one of
//   the call fits in 16 bits, else a Uint32Array (over the same ArrayBuffer);
// - `ascii` and `utf16`: every decoded text of the call (values, member names, messages) laid
//   end to end in two strings, one-byte texts in the first and the rest in the second, so that
//   the host is handed two strings per call rather than one per text. A text's place is its
//   start and its length, the length's top bit naming `utf16`.
//
// The block is ordinary JavaScript memory: a getter reads it without a native call, and no
// finaliser is needed. The plain form makes objects with every field at once instead.
(function (prototype) {
  'use strict';
  const { setPrototypeOf } = Object;
  const ArrayPrototype = Array.prototype;
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const sliceString = uncurry(String.prototype.slice);
  const defineProperty = Object.defineProperty;
  const inspectCustom = Symbol.for('nodejs.util.inspect.custom');
  const reflectApply = Reflect.apply;
  const arrayOf = Array.of;
  const ArrayConstructor = Array;

  // Entry: node, text start, text length; its places: line, col, endCol, keyLine, keyCol,
  // keyEndCol.
  const ENTRY_FIELDS = 3;
  const ENTRY_PLACES = 6;
  // Node: parent (NONE at the top level), then a member's text start and length, or an
  // element's index and NONE.
  const NODE_FIELDS = 3;
  // Problem: rule (0 "not-a-string", 1 "syntax-error"), line, col, text start, text length.
  const PROBLEM_FIELDS = 5;
  const NONE = 0xffffffff;
  const RULES = ['not-a-string', 'syntax-error'];

  // An array for the module's own use whose index writes meet no accessor of a prototype.
  function internalArray() {
    const array = [];
    setPrototypeOf(array, null);
    return array;
  }

  function text(block, start, length) {
    return (length & 0x80000000) === 0
      ? sliceString(block.ascii, start, start + length)
      : sliceString(block.utf16, start, start + (length & 0x7fffffff));
  }

  function segment(block, node) {
    const numbers = block.numbers;
    const at = block.nodeBase + node * NODE_FIELDS;
    return numbers[at + 2] === NONE ? numbers[at + 1] : text(block, numbers[at + 1], numbers[at + 2]);
  }

  function parent(block, node) {
    return block.numbers[block.nodeBase + node * NODE_FIELDS];
  }

  // The key of `container` followed by the separator, kept per container once asked; found
  // without recursion, so that any depth the walk reads has a key.
  function prefix(block, container) {
    const prefixes = block.prefixes;
    let known = prefixes[container];
    if (known !== undefined) return known;
    const chain = internalArray();
    let node = container;
    for (; node !== NONE && prefixes[node] === undefined; node = parent(block, node)) chain[chain.length] = node;
    known = node === NONE ? '' : prefixes[node];
    for (let i = chain.length - 1; i >= 0; i--) {
      known = known + segment(block, chain[i]) + block.separator;
      prefixes[chain[i]] = known;
    }
    return known;
  }

  function keyOf(block, node) {
    if (node === NONE) return '';
    const up = parent(block, node);
    const name = segment(block, node);
    return up === NONE ? '' + name : prefix(block, up) + name;
  }

  // A fresh array of the segments from the top down. Array literals and Array.of define their
  // elements, so no index accessor of a prototype sees them; catalogues nest a few levels, and
  // a literal per depth up to six keeps those paths as cheap as a literal is.
  function pathOf(block, node) {
    if (node === NONE) return [];
    const s0 = segment(block, node);
    let n = parent(block, node);
    if (n === NONE) return [s0];
    const s1 = segment(block, n);
    if ((n = parent(block, n)) === NONE) return [s1, s0];
    const s2 = segment(block, n);
    if ((n = parent(block, n)) === NONE) return [s2, s1, s0];
    const s3 = segment(block, n);
    if ((n = parent(block, n)) === NONE) return [s3, s2, s1, s0];
    const s4 = segment(block, n);
    if ((n = parent(block, n)) === NONE) return [s4, s3, s2, s1, s0];
    const s5 = segment(block, n);
    if ((n = parent(block, n)) === NONE) return [s5, s4, s3, s2, s1, s0];
    return deepPath(block, node);
  }

  function deepPath(block, node) {
    const upwards = internalArray();
    for (let n = node; n !== NONE; n = parent(block, n)) upwards[upwards.length] = segment(block, n);
    const path = internalArray();
    for (let i = upwards.length - 1; i >= 0; i--) path[path.length] = upwards[i];
    return reflectApply(arrayOf, ArrayConstructor, path);
  }

  // Every field of entry `index`, in one object.
  function fields(block, index) {
    const numbers = block.numbers;
    const at = index * ENTRY_FIELDS;
    const node = numbers[at];
    const places = block.places;
    const place = index * ENTRY_PLACES;
    const line = places[place];
    const keyLine = places[place + 3];
    let path;
    let key;
    if (node === NONE) {
      path = [];
      key = '';
    } else if (parent(block, node) === NONE) {
      const name = segment(block, node);
      path = [name];
      key = '' + name;
    } else {
      path = pathOf(block, node);
      key = prefix(block, parent(block, node)) + path[path.length - 1];
    }
    return {
      path,
      key,
      value: text(block, numbers[at + 1], numbers[at + 2]),
      line,
      col: places[place + 1],
      endLine: line,
      endCol: places[place + 2],
      keyLine,
      keyCol: places[place + 4],
      keyEndLine: keyLine,
      keyEndCol: places[place + 5],
    };
  }

  // The accessors and toJSON on the prototype, reading an instance's block and index through
  // `blockOf` (which refuses an object the module did not make) and `indexOf`.
  function defineAccessors(blockOf, indexOf) {
    // A function literal per field: the engine's call feedback is per literal.
    const getters = {
      path() {
        const block = blockOf(this);
        return pathOf(block, block.numbers[indexOf(this) * ENTRY_FIELDS]);
      },
      key() {
        const block = blockOf(this);
        return keyOf(block, block.numbers[indexOf(this) * ENTRY_FIELDS]);
      },
      value() {
        const block = blockOf(this);
        const at = indexOf(this) * ENTRY_FIELDS;
        return text(block, block.numbers[at + 1], block.numbers[at + 2]);
      },
      line() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES];
      },
      col() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 1];
      },
      endLine() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES];
      },
      endCol() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 2];
      },
      keyLine() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 3];
      },
      keyCol() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 4];
      },
      keyEndLine() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 3];
      },
      keyEndCol() {
        return blockOf(this).places[indexOf(this) * ENTRY_PLACES + 5];
      },
    };
    // Descriptors without a prototype, so that nothing on Object.prototype adds to them; no
    // setter, so that the fields are read-only.
    for (const name of ['path', 'key', 'value', 'line', 'col', 'endLine', 'endCol', 'keyLine', 'keyCol', 'keyEndLine', 'keyEndCol']) {
      defineProperty(prototype, name, { __proto__: null, get: getters[name], enumerable: true, configurable: true });
    }
    function toJSON() {
      return fields(blockOf(this), indexOf(this));
    }
    defineProperty(prototype, 'toJSON', { __proto__: null, value: toJSON, writable: true, enumerable: false, configurable: true });
    // Inspection shows the fields; an object that only inherits from the prototype is shown as
    // inspect shows it without this.
    function inspect(depth, options, inspectValue) {
      let block;
      try {
        block = blockOf(this);
      } catch {
        return inspectValue(this, { ...options, customInspect: false });
      }
      if (depth < 0) return options.stylize('[CatalogueEntry]', 'special');
      const nested = { ...options, depth: options.depth === null ? null : depth - 1 };
      return `CatalogueEntry ${inspectValue(fields(block, indexOf(this)), nested)}`;
    }
    defineProperty(prototype, inspectCustom, { __proto__: null, value: inspect, writable: true, enumerable: false, configurable: true });
  }

  function optionError(code, message) {
    const error = new Error(message);
    error.code = code;
    return error;
  }

  // The block of one call, with the options it was called with; `plain` says whether the
  // module makes instances of it or `finish` makes plain objects.
  function prepare(numbers, places, entryCount, nodeCount, problemCount, ascii, utf16, options) {
    let separator = '.';
    let plain = false;
    if (options !== undefined && options !== null) {
      if (typeof options !== 'object') throw optionError('ObjectExpected', 'options must be an object');
      const given = options.separator;
      if (given !== undefined) {
        if (typeof given !== 'string') throw optionError('StringExpected', 'options.separator must be a string');
        separator = given;
      }
      plain = !!options.plain;
    }
    return {
      numbers,
      places,
      entryCount,
      nodeBase: entryCount * ENTRY_FIELDS,
      problemBase: entryCount * ENTRY_FIELDS + nodeCount * NODE_FIELDS,
      problemCount,
      ascii,
      utf16,
      separator,
      plain,
      prefixes: internalArray(),
    };
  }

  // The call's { entries, problems }: `instances` as the module made them, or (for the plain
  // form, undefined) plain objects made here.
  function finish(block, instances) {
    let entries = instances;
    if (entries === undefined) {
      entries = [];
      setPrototypeOf(entries, null);
      for (let i = 0; i < block.entryCount; i++) entries[i] = fields(block, i);
      setPrototypeOf(entries, ArrayPrototype);
    }
    const numbers = block.numbers;
    const problems = [];
    setPrototypeOf(problems, null);
    for (let i = 0; i < block.problemCount; i++) {
      const at = block.problemBase + i * PROBLEM_FIELDS;
      problems[i] = {
        rule: RULES[numbers[at]],
        message: text(block, numbers[at + 3], numbers[at + 4]),
        line: numbers[at + 1],
        col: numbers[at + 2],
      };
    }
    setPrototypeOf(problems, ArrayPrototype);
    return { entries, problems };
  }

  return { defineAccessors, prepare, finish };
});
