'use strict';
// The batch script: makes the Message instances of one batch of records, has the module wrap
// them, and stores them in the result array. The module compiles it once per thread and calls
// the factory below with its native callback; it then calls the returned function once per
// batch. The build puts the batch's fixed number of slots and objects where the two marked
// comments stand, so that the callback is reached by a direct call that no replaced built-in
// can intercept.
//
// From the objects' making to their wrapping no code but this runs: an instance is a plain
// object of a function whose prototype is the class's (allocated inline), and the only
// property it ever gets from here is defined, not assigned, so no accessor or Proxy in the
// prototype's chain is consulted. Strict mode keeps these functions out of stack traces'
// reach (CallSite.getFunction answers undefined for them).
(function (wrapBatch) {
  'use strict';
  const setPrototypeOf = Object.setPrototypeOf;

  // Defining a property and deleting it again at once makes the engine size every instance
  // with one field of room, which the wrap's own property then takes, instead of giving each
  // object a separate property block. Class fields are defined on whatever the base
  // constructor returns, which is how the property is defined on an existing object.
  const reservedField = Symbol('reserved field');
  class ReturnsItsArgument {
    constructor(object) {
      return object;
    }
  }
  class DefinesReservedField extends ReturnsItsArgument {
    [reservedField] = undefined;
  }
  function Instance() {
    new DefinesReservedField(this);
    delete this[reservedField];
  }

  // Stores the instances of records [start, start + count) of the call, the array having no
  // prototype from the first batch until `restoredPrototype` comes with the last: its elements
  // are then its own, and no index accessor of Array.prototype or Object.prototype sees them.
  return function storeBatch(array, start, constructor, count, restoredPrototype) {
    const prototype = constructor.prototype;
    if (Instance.prototype !== prototype) Instance.prototype = prototype;
    const made = [/* BATCH_SLOTS */];
    for (let i = 0; i < count; i++) made[i] = new Instance();
    const wrapped = wrapBatch(/* BATCH_OBJECTS */);
    if (start === 0) setPrototypeOf(array, null);
    for (let i = 0; i < wrapped; i++) array[start + i] = made[i];
    if (restoredPrototype !== undefined) setPrototypeOf(array, restoredPrototype);
  };
});
