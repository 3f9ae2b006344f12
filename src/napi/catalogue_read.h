#pragma once
// readCatalogue and readCatalogueFile: the nested reader's two functions, and the CatalogueEntry
// class that their entries are instances of.

#include <node_api.h>

#include "napi/module_error.h"
#include "napi/thread_state.h"

namespace korvath::napi {

// Compiles the entries script for this environment, sets "readCatalogue", "readCatalogueFile"
// and "CatalogueEntry" on `exports`, and answers a strong reference to the script's `read`,
// which the module entry keeps in the thread's state once the whole entry has succeeded.
[[nodiscard]] Result<napi_ref> register_catalogue_reader(napi_env env, napi_value exports);

}  // namespace korvath::napi
