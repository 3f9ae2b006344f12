// Placeholder until this file lands.
#include "napi/message.h"
