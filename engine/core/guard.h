// The guard every engine-called entry point runs in: whatever the call throws is logged as an
// error "EXCEPTION " + message, followed by an info line naming where it came from, and the run
// goes on. Thread-safe (it only writes to the console).
#pragma once

#include <exception>
#include <string_view>

namespace engine {

/// Writes the two lines; `message` null for an exception that is not a std::exception.
void LogGuardFailure(const char* message, std::string_view where);

/// Runs `fn` inside the guard.
template <class F>
void Guarded(std::string_view where, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LogGuardFailure(e.what(), where);
  } catch (...) {
    LogGuardFailure(nullptr, where);
  }
}

}  // namespace engine
