#include "server/log.h"

#include "server/query.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace server {
namespace {

// Guards stderr writes and the client-line budget below.
std::mutex gLogMutex;
// Start of the current budget window, on the steady clock so that setting the wall clock cannot
// stretch or cut it.
std::chrono::steady_clock::time_point gBudgetSecond;
int gBudgetUsed = 0;
long gSuppressed = 0;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

// C0, DEL and C1 controls (some terminals take U+009B alone as the start of an escape sequence),
// the line and paragraph separators (line ends to some readers) and the bidirectional controls,
// which reorder the text around them (U+202E shows what follows backwards).
bool IsControl(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Caller holds gLogMutex.
void WriteLocked(LogLevel level, std::string_view text) {
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z arcane-server {}: {}\n", now,
                                 LevelName(level), Printable(text, std::string::npos));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string Printable(std::string_view text, size_t maxChars) {
  std::string out;
  out.reserve(std::min(text.size(), maxChars));
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Checked only while text remains, so a text of exactly maxChars gets no dots: with a cap of
    // 3, "abc" stays whole and "abcd" becomes "abc...".
    if (chars == maxChars) return out + "...";
    std::uint32_t cp = 0;
    const size_t len = Utf8Sequence(text, i, cp);
    if (len == 0) {
      out.push_back('?');  // one per byte that is not UTF-8
      ++i;
      ++chars;
      continue;
    }
    if (IsControl(cp)) {
      out.push_back('?');
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
    ++chars;
  }
  return out;
}

void LogLine(LogLevel level, std::string_view text) {
  std::lock_guard lock(gLogMutex);
  WriteLocked(level, text);
}

void LogClientError(std::string_view text) {
  std::lock_guard lock(gLogMutex);
  const auto now = std::chrono::steady_clock::now();
  if (now - gBudgetSecond >= std::chrono::seconds(1)) {
    gBudgetSecond = now;
    gBudgetUsed = 0;
  }
  // With 60 errors in one window, 50 are written and 10 counted; the first error of the next
  // window then adds "(and 10 more client errors not logged)".
  if (gBudgetUsed >= kClientLogLinesPerSecond) {
    ++gSuppressed;
    return;
  }
  ++gBudgetUsed;
  if (gSuppressed > 0) {
    WriteLocked(LogLevel::Warning,
                fmt::format("{} (and {} more client errors not logged)", text, gSuppressed));
    gSuppressed = 0;
  } else {
    WriteLocked(LogLevel::Warning, text);
  }
}

}  // namespace server
