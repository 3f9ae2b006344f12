/*
 * Hands each thread its own state, valid until that thread exits.
 */
#include "napi/thread_state.h"

namespace korvath::napi {

namespace {
thread_local ThreadState thread_state;
}  // namespace

ThreadState& this_thread() noexcept { return thread_state; }

}  // namespace korvath::napi
