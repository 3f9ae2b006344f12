#pragma once
// readCatalogue and readCatalogueFile: the nested reader's two functions, and the CatalogueEntry
// class that their entries are instances of.

#include <node_api.h>

#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Defines the CatalogueEntry class for this environment (its instances made by
// instance_batch.js, its accessors by catalogue_entries.js), sets "readCatalogue",
// "readCatalogueFile" and "CatalogueEntry" on `exports`, and answers the references that the
// module entry keeps in the thread's state once the whole entry has succeeded.
[[nodiscard]] Result<ThreadState::CatalogueReader> register_catalogue_reader(napi_env env, napi_value exports);

// Drops the references of a reader that is not kept.
void release_catalogue_reader(napi_env env, ThreadState::CatalogueReader& reader) noexcept;

}  // namespace korvath::napi
