// The server's log: one line per start, stop and error, written to stderr.
// Thread-safe; each call writes one whole line. Client mistakes (bad requests, bad frames) are
// rate-limited so a misbehaving client cannot flood the log; server faults never are.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace server {

enum class LogLevel { Info, Warning, Error };

/// Writes "<UTC time> arcane-server <level>: <text>" to stderr.
void LogLine(LogLevel level, std::string_view text);

/// Like LogLine(Warning, ...) but at most kClientLogLinesPerSecond lines a second; the count of
/// dropped lines is reported with the next line that gets through.
void LogClientError(std::string_view text);

inline constexpr int kClientLogLinesPerSecond = 50;

template <class... A>
void LogNotice(fmt::format_string<A...> f, A&&... args) {
  LogLine(LogLevel::Info, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void LogError(fmt::format_string<A...> f, A&&... args) {
  LogLine(LogLevel::Error, fmt::format(f, std::forward<A>(args)...));
}

}  // namespace server
