'use strict';
// Message's accessors and toJSON, on its prototype. The module calls this once per class and
// thread with the native functions that read and write a record (each takes the block handle
// and the index of an instance); it answers the function that instance_batch.js calls with the
// two that go from an instance to its handle and index, refusing objects the module did not
// make. Each read makes a new value from the record; nothing is kept on the JavaScript side.
(function (prototype, getKey, getValue, getLine, getCol, setKey, setValue, setLine, setCol, noArgument) {
  'use strict';
  const defineProperty = Object.defineProperty;

  return function defineAccessors(blockOf, indexOf) {
    // Each accessor is a function literal of its own, not one made per field by a loop: the
    // engine's call feedback is per literal, and one shared call site over four native
    // functions would leave every read on the slow, generic call path.
    // A setter called without an argument (through its descriptor) is refused before its
    // receiver is looked at, as the argument count comes first.
    const accessors = {
      key: {
        get() {
          return getKey(blockOf(this), indexOf(this));
        },
        set(text) {
          if (arguments.length === 0) return noArgument();
          setKey(blockOf(this), indexOf(this), text);
        },
      },
      value: {
        get() {
          return getValue(blockOf(this), indexOf(this));
        },
        set(text) {
          if (arguments.length === 0) return noArgument();
          setValue(blockOf(this), indexOf(this), text);
        },
      },
      line: {
        get() {
          return getLine(blockOf(this), indexOf(this));
        },
        set(number) {
          if (arguments.length === 0) return noArgument();
          setLine(blockOf(this), indexOf(this), number);
        },
      },
      col: {
        get() {
          return getCol(blockOf(this), indexOf(this));
        },
        set(number) {
          if (arguments.length === 0) return noArgument();
          setCol(blockOf(this), indexOf(this), number);
        },
      },
    };
    // Descriptors without a prototype, so that nothing on Object.prototype adds to them.
    for (const name of ['key', 'value', 'line', 'col']) {
      const { get, set } = accessors[name];
      defineProperty(prototype, name, { __proto__: null, get, set, enumerable: true, configurable: true });
    }
    // JSON.stringify(message) gives the four fields; non-enumerable, so that for...in and
    // Object.keys see the four accessors alone.
    function toJSON() {
      const block = blockOf(this);
      const index = indexOf(this);
      return { key: getKey(block, index), value: getValue(block, index), line: getLine(block, index), col: getCol(block, index) };
    }
    defineProperty(prototype, 'toJSON', { __proto__: null, value: toJSON, writable: true, enumerable: false, configurable: true });
  };
});
