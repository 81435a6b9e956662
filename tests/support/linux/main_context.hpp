#pragma once
// Waits of the tests whose answers come on the default GLib main context (GTK windows, D-Bus
// replies): the context is run while they wait.

#include <glib.h>

#include <chrono>

#include "support/eventually.hpp"

namespace quorvantel::testing {

// Runs one ready source of the default main context; false when none was ready.
inline bool run_main_context() { return g_main_context_iteration(nullptr, FALSE) != FALSE; }

// Until `done` holds or `limit` passes, the default main context run meanwhile.
template <class Done>
bool pump_until(Done&& done, std::chrono::milliseconds limit = kPatience) {
  return eventually(done, limit, run_main_context);
}

// The default main context run for `span`: the chance for something that must not come to
// come anyway.
inline void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

}  // namespace quorvantel::testing
