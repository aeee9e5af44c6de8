// The console: the engine's log of debug and error lines, written through spdlog.
// Process-wide because background threads (telemetry, sockets) write to it too; every call is
// thread-safe. Tests attach a ConsoleCapture to read back the exact lines written.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct ConsoleLine {
  LogLevel level;
  std::string text;
};

class Debug {
 public:
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);

  template <class... A>
  static void Logf(fmt::format_string<A...> f, A&&... args) {
    Log(fmt::format(f, std::forward<A>(args)...));
  }
  template <class... A>
  static void LogErrorf(fmt::format_string<A...> f, A&&... args) {
    LogError(fmt::format(f, std::forward<A>(args)...));
  }

  /// Stops or restarts echoing to the terminal (captures still receive every line).
  static void SetEcho(bool echo);
};

/// Records every console line written while it lives. Several captures may coexist.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  /// A copy of the lines so far, in the order written.
  std::vector<ConsoleLine> Lines() const;
  /// Only the texts, any level.
  std::vector<std::string> Texts() const;
  bool Contains(std::string_view text) const;
  void Clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> mSink;
};

}  // namespace engine
