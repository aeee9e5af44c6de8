// Checks that stay in every build: a broken engine invariant ends the run at once with a message,
// rather than an assert that the shipped presets compile out and a null dereference later.
#pragma once

namespace engine {

/// Writes "fatal: <message> (thread <id/name>)" to stderr and aborts.
[[noreturn]] void FatalError(const char* message);

}  // namespace engine

#define ARCANE_CHECK(cond, message)             \
  do {                                          \
    if (!(cond)) ::engine::FatalError(message); \
  } while (false)
