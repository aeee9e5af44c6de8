#include "server/log.h"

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

// Length of the well-formed UTF-8 sequence at `s[i]` with its code point in `cp`, or 0.
size_t Utf8Sequence(std::string_view s, size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// C0, DEL and C1 controls; some terminals take U+009B alone as the start of an escape sequence.
bool IsControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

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
