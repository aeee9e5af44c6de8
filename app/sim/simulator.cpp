/*
 * Runs a batch of seeded matches on worker threads and turns the results into a CSV file and an
 * HTML report. SimulateMain checks the options, opens the outputs and calls StreamMatches, which
 * numbers the jobs loadout by loadout. Workers put finished matches into a shared map, and the
 * calling thread takes them out in job order, so the callbacks need no locking of their own. One
 * mutex guards that shared state, and one condition variable wakes both sides. A stop, from a
 * signal or from a failed CSV write, travels through a single atomic flag; an interrupted batch is
 * still committed, while one with a write error is not.
 */
#include "app/sim/simulator.h"

#include "app/sim/numbers.h"
#include "app/sim/output_file.h"
#include "app/sim/progress_bar.h"
#include "app/sim/report.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace sim {
namespace {

// Set from the signal handler; a lock-free atomic is safe there.
std::atomic<bool> gStop{false};
// Fails the build on a platform where the flag would need a lock, which a signal handler could
// find already taken.
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

// Depends on the base and the run alone, not on the loadout, so run 7 of each loadout has the same
// seed and the loadouts can be compared. The + 1 keeps base 0 with run 0 from starting at zero,
// which the mixing below would leave at zero. Unsigned arithmetic wraps, and the steps are
// reversible, so different runs of one base get different seeds.
std::uint64_t DeriveSeed(std::uint64_t base, int run) {
  std::uint64_t z = base + 0x9e3779b97f4a7c15ull * (static_cast<std::uint64_t>(run) + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Up to 8 jobs this gives 64; 16 jobs give 128.
int ReorderWindow(int jobs) { return std::max(64, 8 * jobs); }

void StreamMatches(const SimulateOptions& options, const std::atomic<bool>& stop,
                   const std::function<void(const Progress&)>& onProgress,
                   const std::function<void(MatchResult&&)>& onResult) {
  // A negative count becomes 0. The batch is then empty and the workers leave before they would
  // divide by this value.
  const int perLoadout = std::max(0, options.runs);
  std::vector<Loadout> loadouts = options.loadouts;
  // No loadouts means one default loadout, so the batch still has matches to play.
  if (loadouts.empty()) loadouts.push_back(Loadout{});
  const long long matches =
      static_cast<long long>(perLoadout) * static_cast<long long>(loadouts.size());
  // The product is formed in 64 bits and checked before it is narrowed to int below.
  if (perLoadout > kMaxRuns || matches > kMaxMatches) {
    throw std::invalid_argument("a batch of " + std::to_string(matches) + " matches; at most " +
                                std::to_string(kMaxMatches));
  }
  const int total = static_cast<int>(matches);
  // hardware_concurrency may return 0 when the count is unknown; the clamp raises that to one
  // worker. It also avoids idle threads: 2 matches on 8 cores start 2. The inner max keeps the
  // upper bound from falling below the lower one in an empty batch.
  int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::clamp(jobs, 1, std::max(1, total));
  const int window = ReorderWindow(jobs);

  // Finished and not yet handed on, by job index; a job cut short by the stop leaves a gap.
  std::map<int, std::optional<MatchResult>> held;
  std::mutex mutex;  // guards held, next, emitted, done and running
  // Workers wait on it for room in the window and the calling thread for results, so notifications
  // go to everyone.
  std::condition_variable changed;
  int next = 0;     // the next job to take
  int emitted = 0;  // jobs before this one are handed on (or were cut)
  int done = 0;
  // Set before the threads start; counting them up as they began could let the calling thread see
  // 0 and finish too early.
  int running = jobs;

  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      // With 4 jobs the window is 64: while job 10 is the oldest not handed on, jobs up to 73 may
      // be taken. Without the limit one long match could let results pile up behind it.
      changed.wait(lock, [&] { return stop.load() || next >= total || next < emitted + window; });
      if (stop.load() || next >= total) break;
      const int job = next++;
      // The match runs unlocked, otherwise the workers would play one at a time.
      lock.unlock();
      // With 100 runs per loadout, job 250 is loadout 2, run 50.
      const Loadout& loadout = loadouts[static_cast<std::size_t>(job / perLoadout)];
      MatchSpec spec;
      spec.level = options.level;
      spec.loadout = loadout;
      spec.seed = DeriveSeed(options.seed, job % perLoadout);
      spec.maxFrames = options.maxFrames;
      spec.serverUrl = options.serverUrl;
      MatchResult r = RunMatch(spec, &stop);
      r.run = job % perLoadout;
      lock.lock();
      // A match cut short by the stop is left out; one that ran out of frames is a result.
      if (r.interrupted) {
        // The empty entry marks the job as accounted for, so the hand-on can move past it.
        held.emplace(job, std::nullopt);
      } else {
        held.emplace(job, std::move(r));
        ++done;
      }
      changed.notify_all();
    }
    // Done under the lock and after the worker's last insertion, so once this reads 0 the map
    // receives nothing more.
    --running;
    changed.notify_all();
  };

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(jobs));
  for (int i = 0; i < jobs; ++i) threads.emplace_back(worker);
  // Hands on what is ready, in order, outside the lock; once the workers are gone the gaps left
  // by a stop are skipped.
  const auto handOn = [&](std::unique_lock<std::mutex>& lock, bool finished) {
    // Entered and left with the lock held, though released in between. With jobs 5 and 7 held and
    // 5 next, it takes 5 and stops; 7 waits for 6. The results are moved out first, so a slow
    // onResult does not hold up the workers.
    std::vector<MatchResult> ready;
    for (auto it = held.begin(); it != held.end() && (it->first == emitted || finished);) {
      if (it->second) ready.push_back(std::move(*it->second));
      emitted = it->first + 1;
      it = held.erase(it);
    }
    // Handing on moved the window forward, so workers waiting for room can take new jobs.
    if (!ready.empty()) changed.notify_all();
    lock.unlock();
    if (onResult) {
      for (MatchResult& r : ready) onResult(std::move(r));
    }
    lock.lock();
  };
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      // The timeout keeps the progress moving during long matches and bounds how long a signal
      // goes unnoticed. There is no predicate: an early wake-up just makes one more pass.
      changed.wait_for(lock, std::chrono::milliseconds(100));
      // A stop from the signal handler wakes nobody: workers waiting for the window hear it here.
      if (stop.load()) changed.notify_all();
      handOn(lock, false);
      // Copied under the lock and reported outside it, so the callback sees numbers that belong
      // together.
      const Progress p{done, total, elapsed(), static_cast<int>(held.size())};
      lock.unlock();
      if (onProgress) onProgress(p);
      lock.lock();
    }
    // The last worker may finish while a callback runs unlocked above, which ends the loop with
    // results still in the map; this passes them on.
    handOn(lock, true);
  }
  for (auto& t : threads) t.join();
  // Reads the counter without the lock, which is fine once the threads are joined.
  if (onProgress) onProgress({done, total, elapsed(), 0});
}

// Keeps the whole batch in memory, unlike a caller that streams. The list needs no lock because
// results arrive on the calling thread.
std::vector<MatchResult> RunMatches(const SimulateOptions& options, const std::atomic<bool>& stop,
                                    const std::function<void(const Progress&)>& onProgress) {
  std::vector<MatchResult> out;
  StreamMatches(options, stop, onProgress,
                [&out](MatchResult&& r) { out.push_back(std::move(r)); });
  return out;
}

int SimulateMain(int argc, char** argv) {
  SimulateOptions opt;
  std::string loadoutsFile;
  std::string out = opt.out.string();
  CLI::App cli{"Plays many unattended matches of a level and writes a balance report",
               "arcane-arena simulate"};
  cli.add_option("--level", opt.level, "Level to play")->capture_default_str();
  // Taken as text, like the seed below, and parsed after the command line, so the messages can
  // state the accepted range.
  std::string runsText = std::to_string(opt.runs);
  cli.add_option("--runs", runsText, "Matches per loadout (1 to " + std::to_string(kMaxRuns) + ")")
      ->capture_default_str();
  cli.add_option("--jobs", opt.jobs, "Worker threads (default: one per core)")
      ->check(CLI::Range(0, 4096));
  cli.add_option("--loadouts", loadoutsFile,
                 "Loadouts file (JSON; see docs/loadouts.example.json); default: the game's own");
  std::string seedText = std::to_string(opt.seed);
  cli.add_option("--seed", seedText,
                 "Base seed (0 to 2^64-1); each run's seed derives from it and its index")
      ->capture_default_str();
  cli.add_option("--out", out, "Folder for results.csv and report.html")->capture_default_str();
  cli.add_option("--max-frames", opt.maxFrames, "Frames after which a match is cut off")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000000));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Also the way out for --help, which CLI11 reports as a ParseError; exit prints the text and
    // gives the matching code.
    return cli.exit(e);
  }
  opt.out = out;
  if (const auto seed = ParseSeed(seedText)) {
    opt.seed = *seed;
  } else {
    std::cerr << "arcane-arena simulate: --seed " << seedText << ": not " << kSeedRange << "\n";
    return 2;
  }
  {
    const char* end = runsText.data() + runsText.size();
    const auto [ptr, ec] = std::from_chars(runsText.data(), end, opt.runs);
    // The end test refuses a partly numeric value: "10x" parses as 10 but stops before the x. A
    // value too large for int is reported through ec.
    if (ec != std::errc{} || ptr != end || opt.runs < 1 || opt.runs > kMaxRuns) {
      std::cerr << "arcane-arena simulate: --runs " << runsText << ": not a whole number from 1 to "
                << kMaxRuns << "\n";
      return 2;
    }
  }

  if (!loadoutsFile.empty()) {
    try {
      opt.loadouts = LoadLoadouts(loadoutsFile);
    } catch (const LoadoutError& e) {
      std::cerr << "arcane-arena simulate: " << e.what() << "\n";
      return 2;
    }
  }
  {
    // The level must be one the game can start from its menu.
    engine::Debug::SetEcho(false);
    // Built just to ask about the level and gone at the end of this block, before the batch makes
    // its own engines.
    auto probe = MakeMatchEngine(opt.seed, opt.serverUrl);
    if (!IsStartableLevel(*probe, opt.level)) {
      std::cerr << "arcane-arena simulate: --level " << opt.level << ": no such level\n";
      return 2;
    }
  }
  // An empty list counts as one, as in StreamMatches, so both compute the same batch size.
  // Checking here gives a plain message before a folder or file is created, where StreamMatches
  // would throw.
  const std::size_t loadoutCount = std::max<std::size_t>(1, opt.loadouts.size());
  if (static_cast<long long>(opt.runs) * static_cast<long long>(loadoutCount) > kMaxMatches) {
    std::cerr << "arcane-arena simulate: --runs " << opt.runs << " with " << loadoutCount
              << " loadouts makes "
              << static_cast<long long>(opt.runs) * static_cast<long long>(loadoutCount)
              << " matches; at most " << kMaxMatches << "\n";
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(opt.out, ec);
  if (ec) {
    std::cerr << "arcane-arena simulate: cannot create " << opt.out.string() << ": " << ec.message()
              << "\n";
    return 2;
  }
  // Both outputs are opened before the first match, so a folder that cannot take them fails at
  // once; they replace the previous run's files only when both are complete.
  std::optional<OutputFile> csv, html;
  try {
    csv.emplace(opt.out / "results.csv");
    html.emplace(opt.out / "report.html");
    csv->Write(CsvHeader());
  } catch (const std::exception& e) {
    std::cerr << "arcane-arena simulate: " << e.what() << "\n";
    return 1;
  }

  // Lives to the end of the function, because the matches use its URL for as long as the batch
  // runs.
  std::optional<RefusingPort> port;
  try {
    port.emplace();
  } catch (const std::exception& e) {
    std::cerr << "arcane-arena simulate: " << e.what() << "\n";
    return 1;
  }
  opt.serverUrl = port->url();

  gStop = false;
  std::signal(SIGINT, [](int) { gStop = true; });
  std::signal(SIGTERM, [](int) { gStop = true; });
  // Thousands of matches would fill the terminal with their console lines.
  engine::Debug::SetEcho(false);
  ProgressBar bar(stderr, ::isatty(STDERR_FILENO) == 1);
  // Keeps the latest counts and time; StreamMatches makes a final call after the workers are
  // joined, so the report and the bar end on complete numbers.
  Progress last;
  // Each match goes to the CSV as it is handed on; only the report's sample stays in memory.
  ReportSample sample(opt.seed);
  std::string writeError;
  StreamMatches(
      opt, gStop,
      [&](const Progress& p) {
        last = p;
        bar.Update(p.done, p.total, p.elapsedSeconds);
      },
      [&](MatchResult&& r) {
        // After a failed write, matches already finished still arrive here and are dropped.
        if (!writeError.empty()) return;
        try {
          // The row goes first: if writing it throws, the match is not added to the sample, so the
          // report does not count one the CSV lacks. The exception is kept as text because leaving
          // this callback would unwind StreamMatches past its running threads and terminate the
          // process.
          csv->Write(CsvRow(r));
          sample.Add(r);
        } catch (const std::exception& e) {
          // Playing on could not be kept: the batch stops here.
          writeError = e.what();
          gStop = true;
        }
      });
  bar.Finish(last.done, last.total, last.elapsedSeconds);
  engine::Debug::SetEcho(true);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // Returns before either Commit. It has to come ahead of the interrupted case, since a write
  // error sets the same stop flag.
  if (!writeError.empty()) {
    std::cerr << "arcane-arena simulate: " << writeError << "\n";
    return 1;
  }

  ReportInfo info;
  info.level = opt.level;
  info.seed = opt.seed;
  info.runsPerLoadout = opt.runs;
  info.jobs = opt.jobs > 0 ? opt.jobs : static_cast<int>(std::thread::hardware_concurrency());
  info.wallSeconds = last.elapsedSeconds;
  info.interrupted = gStop.load();
  // Names the default loadout when none was given, matching what StreamMatches played.
  info.loadouts = opt.loadouts.empty() ? std::vector<Loadout>{Loadout{}} : opt.loadouts;
  // When the report shows a sample, the number of matches played has to be passed separately from
  // the list.
  if (sample.sampled()) info.matchesPlayed = sample.seen();
  const std::vector<MatchResult> shown = sample.Results();
  try {
    // The report is rendered and written before the first Commit, so a failure here leaves both
    // outputs uncommitted.
    html->Write(RenderHtml(shown, info));
    csv->Commit();
    html->Commit();
  } catch (const std::exception& e) {
    std::cerr << "arcane-arena simulate: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "arcane-arena simulate: " << sample.seen() << " matches"
            << (info.interrupted ? " (stopped early)" : "") << "; wrote "
            << (opt.out / "results.csv").string() << " and " << (opt.out / "report.html").string()
            << "\n";
  // A stopped batch has written its files, and 130 lets a calling script tell it from a complete
  // one.
  return info.interrupted ? 130 : 0;
}

}  // namespace sim
