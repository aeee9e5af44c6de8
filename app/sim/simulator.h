// The balance simulator: many unattended matches of one level on worker threads, each match in
// an engine of its own made on its worker, with a seed derived from the base seed and its run
// index, so a run's outcome does not depend on which worker played it or what ran before. It
// shows progress while it runs, stops cleanly on Ctrl-C (or SIGTERM) keeping what finished, and
// writes results.csv and report.html into the output folder.
#pragma once

#include "app/sim/loadout.h"
#include "app/sim/match.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct SimulateOptions {
  std::string level = "Lava";
  /// Matches per loadout.
  int runs = 100;
  /// Worker threads; 0 takes one per core.
  int jobs = 0;
  std::vector<Loadout> loadouts;
  std::uint64_t seed = 1;
  std::filesystem::path out = "sim-out";
  int maxFrames = MatchSpec{}.maxFrames;
  std::string serverUrl = MatchSpec{}.serverUrl;
};

/// The seed of run `run`: a SplitMix64 step away from `base`, so neighbouring runs and
/// neighbouring base seeds share nothing.
std::uint64_t DeriveSeed(std::uint64_t base, int run);

/// Matches per loadout, and in a whole batch, that a run may ask for.
inline constexpr int kMaxRuns = 1000000;
inline constexpr long long kMaxMatches = 10000000;

struct Progress {
  int done = 0;
  int total = 0;
  double elapsedSeconds = 0;
  /// Finished matches waiting for an earlier one before they can be handed on.
  int held = 0;
};

/// How far ahead of the oldest unfinished match the workers may run: what is held waiting for
/// it stays this small whatever the batch's size.
int ReorderWindow(int jobs);

/// Plays every (loadout, run) match on `options.jobs` workers and hands each finished one to
/// `onResult` on the calling thread, in (loadout, run) order, as soon as those before it are
/// done. Stops taking new matches, and cuts running ones short, once `stop` reads true; cut
/// matches are left out. `onProgress` is called on the calling thread now and then and once at
/// the end. Throws std::invalid_argument when the batch is larger than kMaxMatches.
void StreamMatches(const SimulateOptions& options, const std::atomic<bool>& stop,
                   const std::function<void(const Progress&)>& onProgress,
                   const std::function<void(MatchResult&&)>& onResult);
/// StreamMatches collected into one list.
std::vector<MatchResult> RunMatches(const SimulateOptions& options, const std::atomic<bool>& stop,
                                    const std::function<void(const Progress&)>& onProgress);

/// `arcane-arena simulate ...`: argv[0] is "simulate". Returns the process exit code.
int SimulateMain(int argc, char** argv);

}  // namespace sim
