'use strict';
// The instances of a record class: the script every class of records (Message, and any other
// whose records live in a record block) is made with. The module compiles it once per record
// type and thread, with the native function that refuses a receiver; it answers the function
// that each load of the module on the thread calls with its class's prototype and the class's
// own function that defines its accessors, and which answers the function that makes and
// stores the instances of one parse. The classes of two loads on one thread share the private
// names, so that either's accessors read either's instances.
//
// An instance is a plain object on the class's prototype with two private fields: the handle
// of its parse's record block (an External, which the block's one finaliser hangs on) and its
// index in the block. Private fields are no own keys (Reflect.ownKeys of an instance stays
// empty), no code outside this class body can read or add them, and reading one on an object
// that lacks it throws: that brand check is how a getter knows an instance the module made.
// Each record type has its own private names, so that one type's instances never read as
// another's.
//
// From the objects' making to their storing no code but this runs: the fields are defined, not
// assigned, so no accessor or Proxy in the prototype's chain is consulted, and the array has no
// prototype while it is filled. Strict mode keeps these functions out of stack traces' reach
// (CallSite.getFunction answers undefined for them).
(function (refuse) {
  'use strict';
  const setPrototypeOf = Object.setPrototypeOf;

  // Class fields are defined on whatever the base constructor returns, which is how they are
  // defined on an object made elsewhere.
  class ReturnsItsArgument {
    constructor(object) {
      return object;
    }
  }
  class Stamp extends ReturnsItsArgument {
    #block;
    #index;
    constructor(object, block, index) {
      super(object);
      this.#block = block;
      this.#index = index;
    }
    // The block handle of `object`, or the refusal (thrown by `refuse`) of an object the module
    // did not make, a primitive included.
    static blockOf(object) {
      try {
        return object.#block;
      } catch {
        return refuse();
      }
    }
    // The index of `object`, once blockOf has accepted it.
    static indexOf(object) {
      return object.#index;
    }
  }
  const blockOf = Stamp.blockOf;
  const indexOf = Stamp.indexOf;

  return function defineClass(prototype, defineAccessors) {
    function Instance() {}
    Instance.prototype = prototype;
    defineAccessors(blockOf, indexOf);

    // Stores the instances of records [first + start, first + start + count) of `block` in
    // `array` at indices [start, start + count) (`first` is not 0 where small parses share a
    // block), the array having no prototype from the first call until `restoredPrototype`
    // comes with the last: its elements are then its own, and no index accessor of
    // Array.prototype or Object.prototype sees them.
    return function storeInstances(array, start, block, count, restoredPrototype, first) {
      if (start === 0) setPrototypeOf(array, null);
      const end = start + count;
      for (let i = start; i < end; i++) array[i] = new Stamp(new Instance(), block, first + i);
      if (restoredPrototype !== undefined) setPrototypeOf(array, restoredPrototype);
    };
  };
});
