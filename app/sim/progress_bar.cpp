/*
 * Formats the progress of a batch and writes it to a stream, as one bar redrawn in place or as
 * separate plain lines. Update compares the count and time of its last output with the new ones to
 * decide whether anything is due, while Finish writes the closing state without waiting. Bar and
 * Line both take their figures from Stats.
 */
#include "app/sim/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Rounds to whole seconds: 75.4 gives "1:15" and 3725 gives "1:02:05". Negative or non-finite
// input gives "-:--".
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

std::string Stats(int done, int total, double elapsed, const char* sep) {
  const double rate = elapsed > 0 ? done / elapsed : 0;
  // With 100 of 400 runs done in 20 s, the rate is 5 and 60 s are left. Without a rate, -1 makes
  // Clock show the time as unknown.
  const double left = rate > 0 ? (total - done) / rate : -1;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d/%d runs%s%.1f runs/s%s%s left", done, total, sep, rate, sep,
                Clock(left).c_str());
  return buf;
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool interactive) : mOut(out), mInteractive(interactive) {}

std::string ProgressBar::Line(int done, int total, double elapsedSeconds) {
  return Stats(done, total, elapsedSeconds, ", ");
}

std::string ProgressBar::Bar(int done, int total, double elapsedSeconds, int width) {
  const std::string stats = Stats(done, total, elapsedSeconds, "  ");
  // The 3 stands for the two brackets and the space. On a narrow terminal the cells shrink to
  // none, but the figures stay whole.
  const int cells = std::clamp(width - static_cast<int>(stats.size()) - 3, 0, 40);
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
    std::fprintf(mOut, "\r%s\033[K", Bar(done, total, elapsedSeconds, 80).c_str());
    std::fflush(mOut);
  } else {
    // A line for every tenth of the batch, and at least one every 10 s while it runs.
    const int step = std::max(1, total / 10);
    // With a total of 250 the step is 25, so going from 49 to 50 writes a line. The first call
    // writes one too.
    const bool moved = mLastDone < 0 || done / step != mLastDone / step;
    if (!moved && elapsedSeconds - mLastLineAt < 10) return;
    std::fprintf(mOut, "simulate: %s\n", Line(done, total, elapsedSeconds).c_str());
    std::fflush(mOut);
  }
  mLastDone = done;
  mLastLineAt = elapsedSeconds;
}

void ProgressBar::Finish(int done, int total, double elapsedSeconds) {
  if (mInteractive) {
    std::fprintf(mOut, "\r%s\033[K\n", Bar(done, total, elapsedSeconds, 80).c_str());
  } else if (done != mLastDone) {
    std::fprintf(mOut, "simulate: %s\n", Line(done, total, elapsedSeconds).c_str());
  }
  std::fflush(mOut);
}

}  // namespace sim
