// Progress of a long batch on the terminal: a bar redrawn in place (runs done, rate, time left)
// when the stream is a terminal, plain lines now and then when it is not (logs, pipes).
#pragma once

#include <cstdio>
#include <string>

namespace sim {

class ProgressBar {
 public:
  /// Writes to `out`; `interactive` chooses the in-place bar. `unit` names what is counted
  /// ("runs", "frames") and `label` starts each plain line.
  ProgressBar(std::FILE* out, bool interactive, std::string unit = "runs",
              std::string label = "simulate");
  /// Redraws (or, in plain mode, writes a line when enough has changed since the last one).
  void Update(int done, int total, double elapsedSeconds);
  /// The last state on a line of its own.
  void Finish(int done, int total, double elapsedSeconds);

  /// "[=====>    ] 412/1000  37.5 runs/s  0:15 left", at most `width` columns.
  static std::string Bar(int done, int total, double elapsedSeconds, int width,
                         const std::string& unit = "runs");
  /// "412/1000 runs, 37.5 runs/s, 0:15 left".
  static std::string Line(int done, int total, double elapsedSeconds,
                          const std::string& unit = "runs");

 private:
  std::FILE* mOut;
  bool mInteractive;
  std::string mUnit;
  std::string mLabel;
  int mLastDone = -1;
  double mLastLineAt = -1;
};

}  // namespace sim
