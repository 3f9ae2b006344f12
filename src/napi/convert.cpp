// Placeholder until this file lands.
#include "napi/convert.h"
