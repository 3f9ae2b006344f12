// The way of one readCatalogue call: the argument becomes a text block as for parseJson, the
// walk reads the whole text, its findings are laid out in one block (numbers in an ArrayBuffer,
// texts in two strings), and one call of the entries script makes the result from it.
#include "napi/catalogue_read.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "napi/callback.h"
#include "napi/catalogue_block.h"
#include "napi/catalogue_entries.js.h"
#include "napi/convert.h"
#include "napi/file_argument.h"
#include "napi/host.h"
#include "napi/kept_script.h"
#include "napi/record_block_handle.h"
#include "parser/catalogue_walk.h"

namespace korvath::napi {

namespace {

// Runs the nested reader's two exported functions and sets up the JavaScript side they depend on.
// Both bodies turn their first argument into text and pass it with the options to read_text, which
// calls the script twice: prepare takes the laid-out block, finish makes the result, and instances
// are made in between unless prepare reports the block as plain. Registration exports the
// functions, builds the class and script functions, and answers three references. The calls find
// those references in the thread's state, so they work only once the module entry has stored them
// there.
constexpr char kClassName[] = "CatalogueEntry";
constexpr std::string_view kRegisterFailure = "Failed to register class `CatalogueEntry`";
constexpr std::string_view kUnwrapFailure =
    "Failed to unwrap exclusive reference of `CatalogueEntry` type from napi value";
constexpr std::string_view kReaderMissing = "The nested reader is not registered on this thread";
constexpr std::string_view kBlockFailure = "Failed to hand the catalogue's entries to JavaScript";

// Turns a kept reference back into a handle for the current call. A null reference, a refused
// lookup and a reference whose value is gone all end in the same kReaderMissing failure, so a
// caller that gets a value never has to check it for null.
Result<napi_value> value_of(napi_env env, napi_ref reference) {
  napi_value value = nullptr;
  if (reference == nullptr || host::napi_get_reference_value(env, reference, &value) != napi_ok || value == nullptr) {
    return ModuleError(kGenericFailure, core::String(kReaderMissing));
  }
  return value;
}

// Calls `function` of the entries script; an exception it raised (a bad option) is what the
// caller sees.
Result<napi_value> call_script(napi_env env, napi_ref function, std::size_t argc, const napi_value* argv) {
  Result<napi_value> callee = value_of(env, function);
  if (!callee.ok()) return std::move(callee.error());
  napi_value receiver = nullptr;
  napi_value result = nullptr;
  // The script's functions are called with undefined as `this`, so they cannot rely on a receiver.
  if (const napi_status status = host::napi_get_undefined(env, &receiver); status != napi_ok) {
    return ModuleError::from_status(status, kBlockFailure);
  }
  if (const napi_status status = host::napi_call_function(env, receiver, callee.value(), argc, argv, &result);
      status != napi_ok) {
    // The reason stays empty because the useful information is the exception the script left
    // behind, not a message from here.
    return ModuleError::from_status(status, "");
  }
  return result;
}

// The walk of `text`, laid out in one block, and the result the entries script makes of it.
Result<napi_value> read_text(napi_env env, std::string_view text, napi_value options) {
  const ThreadState::CatalogueReader& reader = this_thread().catalogue_reader;
  // The walk reads a view into the text block held by the calling body. That block lives until
  // read_text returns, so it outlasts the layout below.
  const parser::CatalogueRead found = parser::read_catalogue(text);

  // One ArrayBuffer: the 32-bit numbers, then the entries' positions.
  const std::size_t count = block_numbers(found);
  // One position above 65535 makes every position of the call 32-bit. The same flag must drive the
  // allocation, the layout and the array type below, or the script would read the positions at the
  // wrong width.
  const bool narrow = narrow_places(found);
  const std::size_t place_count = found.entries.size() * kEntryPlaces;
  const std::size_t place_bytes = narrow ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
  void* memory = nullptr;
  napi_value buffer = nullptr;
  napi_value arguments[8] = {};
  // For 2 entries, 3 nodes and 1 problem, the numbers come to 2*3 + 3*3 + 1*5 = 20, or 80 bytes.
  // The 2*6 = 12 positions add 24 bytes when narrow, 104 in total, or 48 when wide, 128 in total.
  if (const napi_status status = host::napi_create_arraybuffer(
          env, count * sizeof(std::uint32_t) + place_count * place_bytes, &memory, &buffer);
      status != napi_ok) {
    return ModuleError::from_status(status, kBlockFailure);
  }
  TextPools pools;
  auto* numbers = static_cast<std::uint32_t*>(memory);
  // `numbers + count` steps in 32-bit units, so it lands on the byte offset count * 4 that the
  // second typed array is given below. That offset is a multiple of 4, which satisfies the
  // alignment a typed array needs at either width.
  lay_out_block(found, numbers, numbers + count, narrow, pools);
  // From here each step runs only if the one before succeeded, so the first refusal is the status
  // reported by the single check at the end.
  napi_status status = host::napi_create_typedarray(env, napi_uint32_array, count, buffer, 0, &arguments[0]);
  if (status == napi_ok) {
    status = host::napi_create_typedarray(env, narrow ? napi_uint16_array : napi_uint32_array, place_count, buffer,
                                          count * sizeof(std::uint32_t), &arguments[1]);
  }
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.entries.size()), &arguments[2]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.nodes.size()), &arguments[3]);
  if (status == napi_ok)
    status = host::napi_create_uint32(env, static_cast<std::uint32_t>(found.problems.size()), &arguments[4]);
  // Latin-1 is exact here because place_text puts only ASCII texts in this pool. Byte offsets into
  // the pool are therefore also character offsets into the JavaScript string.
  if (status == napi_ok)
    status = host::napi_create_string_latin1(env, pools.one_byte.data(), pools.one_byte.size(), &arguments[5]);
  // Starts and lengths for this pool count UTF-16 units, as JavaScript string indices do. A lone
  // "é" placed first is start 0 and length word 0x80000001: one unit, with the top bit naming this
  // pool.
  if (status == napi_ok)
    status = host::napi_create_string_utf16(env, pools.utf16.data(), pools.utf16.size(), &arguments[6]);
  if (status != napi_ok) return ModuleError::from_status(status, kBlockFailure);
  // The options go to the script unread; when the caller passed none, this is undefined.
  arguments[7] = options;

  Result<napi_value> block = call_script(env, reader.prepare, 8, arguments);
  if (!block.ok()) return std::move(block.error());
  napi_value plain = nullptr;
  bool is_plain = false;
  if (const napi_status got = host::napi_get_named_property(env, block.value(), "plain", &plain);
      got != napi_ok || host::napi_get_value_bool(env, plain, &is_plain) != napi_ok) {
    return ModuleError::from_status(got, kBlockFailure);
  }
  // The second argument stays null only until one of the branches below fills it: undefined for a
  // plain block, the stored instances otherwise.
  napi_value finish_arguments[2] = {block.value(), nullptr};
  if (is_plain) {
    if (const napi_status got = host::napi_get_undefined(env, &finish_arguments[1]); got != napi_ok) {
      return ModuleError::from_status(got, kBlockFailure);
    }
  } else {
    // The instance maker is looked up only on this path, so plain results do not need it.
    Result<napi_value> maker = value_of(env, reader.instance_maker);
    if (!maker.ok()) return std::move(maker.error());
    Result<napi_value> instances = store_instances(env, maker.value(), block.value(),
                                                   static_cast<std::uint32_t>(found.entries.size()), kClassName);
    if (!instances.ok()) return std::move(instances.error());
    finish_arguments[1] = instances.value();
  }
  return call_script(env, reader.finish, 2, finish_arguments);
}

Result<napi_value> read_catalogue_body(napi_env env, napi_callback_info info) {
  Result<CallArguments<2>> call = call_arguments<2>(env, info);
  if (!call.ok()) return std::move(call.error());
  // A string is tried first; Bytes::accepted also lets a Uint8Array through, whose bytes are
  // copied into the block.
  Result<core::TextBlock> text = text_block_from_js_value(env, call.value().values[0], Bytes::accepted);
  if (!text.ok()) return std::move(text.error());
  return read_text(env, text.value().view(), call.value().values[1]);
}

Result<napi_value> read_catalogue_file_body(napi_env env, napi_callback_info info) {
  Result<CallArguments<2>> call = call_arguments<2>(env, info);
  if (!call.ok()) return std::move(call.error());
  // Only the source of the text differs from read_catalogue_body; the text then takes the same
  // path through read_text.
  Result<core::TextBlock> text = text_of_file_argument(env, call.value().values[0]);
  if (!text.ok()) return std::move(text.error());
  return read_text(env, text.value().view(), call.value().values[1]);
}

// The message is built only on failure and names the export, as in "Failed to register export
// `CatalogueEntry`".
Result<void> set_export(napi_env env, napi_value exports, const char* name, napi_value value) {
  if (const napi_status status = host::napi_set_named_property(env, exports, name, value); status != napi_ok) {
    core::String reason("Failed to register export `");
    reason += name;
    reason += '`';
    return ModuleError(map_status(status), std::move(reason));
  }
  return {};
}

// `length` is the name's length without its terminator, 13 for "readCatalogue", and must change
// together with the name. The name must also be null-terminated, since set_export passes it on
// without a length.
Result<void> export_function(napi_env env, napi_value exports, const char* name, std::size_t length,
                             napi_callback native) {
  napi_value function = nullptr;
  if (const napi_status status = host::napi_create_function(env, name, length, native, nullptr, &function);
      status != napi_ok) {
    core::String reason("Failed to register function `");
    reason += name;
    reason += '`';
    return ModuleError(map_status(status), std::move(reason));
  }
  return set_export(env, exports, name, function);
}

// Serves as the class's native constructor, so `new CatalogueEntry()` from JavaScript ends in this
// exception. The null returned is not used as a value, since an exception is pending.
napi_value refuse_construction(napi_env env, napi_callback_info) noexcept {
  // Instances are made by the instance maker on the class's prototype, never by the constructor.
  (void)host::napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

// Fails on every call, whatever the receiver. It is handed to define_record_instances wrapped in
// callback, which turns the failure into a JavaScript exception.
Result<napi_value> refuse_receiver(napi_env, napi_callback_info) {
  return ModuleError(napi_invalid_arg, core::String(kUnwrapFailure));
}

// The initial count of 1 makes the reference strong, so the value survives garbage collection
// after the current handle scope closes. Whoever receives the reference owns it and must delete
// it.
Result<napi_ref> keep(napi_env env, napi_value value) {
  napi_ref reference = nullptr;
  if (const napi_status status = host::napi_create_reference(env, value, 1, &reference); status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  return reference;
}

// The class and catalogue_entries.js's three functions, made for its prototype.
struct ReaderParts {
  // These are plain handles, valid only while the handle scope of the registering call is open.
  // What later calls need has to be turned into references before then.
  napi_value constructor = nullptr;
  napi_value define_accessors = nullptr;
  napi_value prepare = nullptr;
  napi_value finish = nullptr;
};

Result<ReaderParts> make_reader_parts(napi_env env) {
  ReaderParts parts;
  // The class is defined with no properties of its own; its accessors come from the script's
  // defineAccessors. The length, sizeof minus the terminator, is 14.
  if (const napi_status status = host::napi_define_class(env, kClassName, sizeof(kClassName) - 1, refuse_construction,
                                                         nullptr, 0, nullptr, &parts.constructor);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  napi_value prototype = nullptr;
  napi_value factory = compile_script(env, scripts::catalogue_entries);
  napi_value receiver = nullptr;
  napi_value made = nullptr;
  // The order matters, since each step uses what earlier ones produced: the factory is checked for
  // null before it is called with the prototype, and the three functions are read from the object
  // it returns. Evaluation stops at the first failure, and whichever step failed, the answer is
  // the same generic failure.
  if (host::napi_get_named_property(env, parts.constructor, "prototype", &prototype) != napi_ok || factory == nullptr ||
      host::napi_get_undefined(env, &receiver) != napi_ok ||
      host::napi_call_function(env, receiver, factory, 1, &prototype, &made) != napi_ok ||
      host::napi_get_named_property(env, made, "defineAccessors", &parts.define_accessors) != napi_ok ||
      host::napi_get_named_property(env, made, "prepare", &parts.prepare) != napi_ok ||
      host::napi_get_named_property(env, made, "finish", &parts.finish) != napi_ok) {
    return ModuleError(kGenericFailure, core::String(kRegisterFailure));
  }
  return parts;
}

}  // namespace

// Answers the references without storing them, so on success they belong to the caller. On failure
// nothing is left for the caller to release.
Result<ThreadState::CatalogueReader> register_catalogue_reader(napi_env env, napi_value exports) {
  if (Result<void> done = export_function(env, exports, "readCatalogue", 13, callback<read_catalogue_body>);
      !done.ok()) {
    return std::move(done.error());
  }
  if (Result<void> done = export_function(env, exports, "readCatalogueFile", 17, callback<read_catalogue_file_body>);
      !done.ok()) {
    return std::move(done.error());
  }
  Result<ReaderParts> parts = make_reader_parts(env);
  if (!parts.ok()) return std::move(parts.error());
  // ReaderParts does not carry the prototype, so it is read from the constructor again.
  napi_value prototype = nullptr;
  if (const napi_status status = host::napi_get_named_property(env, parts.value().constructor, "prototype", &prototype);
      status != napi_ok) {
    return ModuleError::from_status(status, kRegisterFailure);
  }
  Result<napi_value> maker =
      define_record_instances(env, this_thread().record_instances.catalogue_entry, callback<refuse_receiver>, prototype,
                              parts.value().define_accessors);
  if (!maker.ok()) return std::move(maker.error());
  if (Result<void> done = set_export(env, exports, kClassName, parts.value().constructor); !done.ok()) {
    return std::move(done.error());
  }
  ThreadState::CatalogueReader reader;
  // All three are attempted before any result is checked, and each success is recorded in
  // `reader`. If only prepare fails, the maker and finish references are already there for
  // release_catalogue_reader to delete, so neither leaks.
  Result<napi_ref> kept_maker = keep(env, maker.value());
  Result<napi_ref> kept_prepare = keep(env, parts.value().prepare);
  Result<napi_ref> kept_finish = keep(env, parts.value().finish);
  if (kept_maker.ok()) reader.instance_maker = kept_maker.value();
  if (kept_prepare.ok()) reader.prepare = kept_prepare.value();
  if (kept_finish.ok()) reader.finish = kept_finish.value();
  if (!kept_maker.ok() || !kept_prepare.ok() || !kept_finish.ok()) {
    release_catalogue_reader(env, reader);
    return ModuleError(kGenericFailure, core::String(kRegisterFailure));
  }
  return reader;
}

// Walks the addresses of the members rather than their values so that each can be reset. Null
// members are skipped, which makes a partly filled reader acceptable and a second call harmless.
void release_catalogue_reader(napi_env env, ThreadState::CatalogueReader& reader) noexcept {
  for (napi_ref* reference : {&reader.instance_maker, &reader.prepare, &reader.finish}) {
    if (*reference != nullptr) (void)host::napi_delete_reference(env, *reference);
    *reference = nullptr;
  }
}

}  // namespace korvath::napi
