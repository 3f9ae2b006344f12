// Placeholder until this file lands.
#include "napi/module_error.h"
