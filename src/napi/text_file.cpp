// Placeholder until this file lands.
#include "napi/text_file.h"
