#include "server/log.h"

#include <fmt/chrono.h>

#include <chrono>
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

// Caller holds gLogMutex.
void WriteLocked(LogLevel level, std::string_view text) {
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  std::string line =
      fmt::format("{:%Y-%m-%dT%H:%M:%S}Z arcane-server {}: {}\n", now, LevelName(level), text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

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
