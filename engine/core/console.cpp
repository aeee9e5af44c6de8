/*
 * Sends debug text through one process-wide spdlog logger whose first sink prints to stderr. Each
 * ConsoleCapture appends its own sink to that logger and removes it when destroyed, so a single
 * log call reaches the terminal and the attached captures. Writers take gSinkListMutex first and a
 * sink's own mutex second; reading or clearing a capture takes only the second.
 */
#include "engine/core/console.h"

#include "engine/core/guard.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace engine {
namespace {

// spdlog's sink list is not itself thread-safe to modify: writes, and captures attaching or
// leaving, all hold this lock. Console output is not a hot path.
std::mutex gSinkListMutex;

std::shared_ptr<spdlog::logger> ConsoleLogger() {
  // Function-local static: created once, thread-safe, lives for the whole process.
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_pattern("%^%v%$");
    auto l = std::make_shared<spdlog::logger>("console", sink);
    // The logger lets every level through, so SetEcho can silence the terminal sink alone while
    // captures keep receiving.
    l->set_level(spdlog::level::trace);
    l->flush_on(spdlog::level::trace);
    return l;
  }();
  return logger;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

LogLevel FromSpd(spdlog::level::level_enum level) {
  // Levels are ordered, so critical also becomes Error; trace and debug fall through to Info.
  if (level >= spdlog::level::err) return LogLevel::Error;
  if (level == spdlog::level::warn) return LogLevel::Warning;
  return LogLevel::Info;
}

void Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(gSinkListMutex);
  // The text goes in as an argument, not as the format, so braces in it are printed as they are.
  ConsoleLogger()->log(ToSpd(level), "{}", text);
}

}  // namespace

struct ConsoleCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<ConsoleLine> lines;  // guarded by base_sink's mutex_

  // Returns a copy so callers can iterate without the lock while other threads append.
  std::vector<ConsoleLine> Copy() {
    std::lock_guard lock(mutex_);
    return lines;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    lines.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held, so locking it here would deadlock. The payload
  // is only a view, hence the owned string.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({FromSpd(msg.level), std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }
void Debug::SetEcho(bool echo) {
  std::lock_guard lock(gSinkListMutex);
  // The terminal sink is always first; captures come after it.
  ConsoleLogger()->sinks()[0]->set_level(echo ? spdlog::level::trace : spdlog::level::off);
}

ConsoleCapture::ConsoleCapture() : mSink(std::make_shared<Sink>()) {
  std::lock_guard lock(gSinkListMutex);
  ConsoleLogger()->sinks().push_back(mSink);
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard lock(gSinkListMutex);
  auto& sinks = ConsoleLogger()->sinks();
  // Matches by pointer, so captures may be destroyed in any order and the terminal sink stays
  // first.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), mSink), sinks.end());
}

std::vector<ConsoleLine> ConsoleCapture::Lines() const { return mSink->Copy(); }

std::vector<std::string> ConsoleCapture::Texts() const {
  std::vector<std::string> out;
  for (auto& l : mSink->Copy()) out.push_back(l.text);
  return out;
}

bool ConsoleCapture::Contains(std::string_view text) const {
  // The text must lie within one line; an empty text matches as soon as any line exists.
  for (auto& l : mSink->Copy()) {
    if (l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

void ConsoleCapture::Clear() { mSink->Reset(); }

}  // namespace engine

namespace engine {

void LogGuardFailure(const char* message, std::string_view where) {
  Debug::LogError(std::string("EXCEPTION ") + (message ? message : "of unknown type"));
  Debug::Log("  in " + std::string(where));
}

}  // namespace engine
