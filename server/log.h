// The server's log: one line per start, stop and error, written to stderr.
// Thread-safe; each call writes one whole line. Client mistakes (bad requests, bad frames) are
// rate-limited so a misbehaving client cannot flood the log; server faults never are.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

/// Client text as it may appear in a log line, an error reply or the status page: at most
/// `maxChars` characters (then "..."), and every control character (C0, DEL, C1), line or
/// paragraph separator (U+2028, U+2029), bidirectional control (U+061C, U+200E, U+200F,
/// U+202A-U+202E, U+2066-U+2069) or byte that is not UTF-8 shown as '?', so the text can neither
/// start a forged line, nor reorder the text around it, nor drive the operator's terminal. Every
/// piece of client text on its way to a log line, an error reply or the page goes through here.
std::string Printable(std::string_view text, size_t maxChars = 40);

enum class LogLevel { Info, Warning, Error };

/// Writes "<UTC time> arcane-server <level>: <text>" to stderr; `text` passes Printable (without
/// a length cap) on the way, so one call is always exactly one line.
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
