/*
 * Formats counts, rate and remaining time as text and writes it to a stream, limiting how often.
 * Bar and Line both take their numbers from Stats, while Update decides whether enough time or
 * work has passed and then records the count and time it wrote at. Finish ignores the time limit
 * and ends the output, so it belongs after the last Update.
 */
#include "app/sim/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {
namespace {

std::string Clock(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "-:--";
  const long s = std::lround(seconds);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

std::string Stats(int done, int total, double elapsed, const char* sep, const std::string& unit) {
  const double rate = elapsed > 0 ? done / elapsed : 0;
  // -1 stands for an unknown time, before a run is done or time has passed; Clock shows it as
  // "-:--".
  const double left = rate > 0 ? (total - done) / rate : -1;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d/%d %s%s%.1f %s/s%s%s left", done, total, unit.c_str(), sep,
                rate, unit.c_str(), sep, Clock(left).c_str());
  return buf;
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool interactive, std::string unit, std::string label)
    : mOut(out), mInteractive(interactive), mUnit(std::move(unit)), mLabel(std::move(label)) {}

std::string ProgressBar::Line(int done, int total, double elapsedSeconds, const std::string& unit) {
  return Stats(done, total, elapsedSeconds, ", ", unit);
}

std::string ProgressBar::Bar(int done, int total, double elapsedSeconds, int width,
                             const std::string& unit) {
  const std::string stats = Stats(done, total, elapsedSeconds, "  ", unit);
  // The 3 is for "[", "]" and the space after it.
  const int cells = std::clamp(width - static_cast<int>(stats.size()) - 3, 0, 40);
  // 412 of 1000 over 40 cells fills 16, and the '>' takes the next cell; a full bar has no '>'.
  const int filled = total > 0 ? cells * std::clamp(done, 0, total) / total : 0;
  std::string bar = "[";
  for (int i = 0; i < cells; ++i) bar += i < filled ? '=' : (i == filled ? '>' : ' ');
  bar += "] ";
  return bar + stats;
}

void ProgressBar::Update(int done, int total, double elapsedSeconds) {
  if (mInteractive) {
    if (mLastLineAt >= 0 && elapsedSeconds - mLastLineAt < 0.1) return;
    // \r back to the line's start, \033[K clears what a longer line left behind.
    std::fprintf(mOut, "\r%s\033[K", Bar(done, total, elapsedSeconds, 80, mUnit).c_str());
    std::fflush(mOut);
  } else {
    // A line for every tenth of the batch, and at least one every 10 s while it runs.
    const int step = std::max(1, total / 10);
    // With a total of 250 the step is 25, so going from 49 to 50 moves from tenth 1 to 2 and
    // writes a line.
    const bool moved = mLastDone < 0 || done / step != mLastDone / step;
    if (!moved && elapsedSeconds - mLastLineAt < 10) return;
    std::fprintf(mOut, "%s: %s\n", mLabel.c_str(),
                 Line(done, total, elapsedSeconds, mUnit).c_str());
    std::fflush(mOut);
  }
  mLastDone = done;
  mLastLineAt = elapsedSeconds;
}

void ProgressBar::Finish(int done, int total, double elapsedSeconds) {
  if (mInteractive) {
    std::fprintf(mOut, "\r%s\033[K\n", Bar(done, total, elapsedSeconds, 80, mUnit).c_str());
  } else if (done != mLastDone) {
    // Skipped when Update has already written a line for this count.
    std::fprintf(mOut, "%s: %s\n", mLabel.c_str(),
                 Line(done, total, elapsedSeconds, mUnit).c_str());
  }
  std::fflush(mOut);
}

}  // namespace sim
