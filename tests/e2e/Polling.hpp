// Waiting on something the tests can only look at from outside (a window title, the hub's
// logs, the screen): look, and if it is not there yet, run the main loop for a short while
// before looking again, up to a bound.
#pragma once

#include <functional>

namespace e2e {

// Returns as soon as `done` returns true, or false once `timeoutMs` has passed.
bool pollUntil(const std::function<bool()>& done, int timeoutMs, int intervalMs = 100);

} // namespace e2e
