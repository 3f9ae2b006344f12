// Placeholder until this file lands.
#include "napi/parse.h"
