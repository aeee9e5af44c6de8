/*
 * Spreads a batch of matches over worker threads and turns the outcomes into a CSV and an HTML
 * report. The command-line entry point parses and checks its options, points the signal handlers
 * at one stop flag and hands that flag to the batch runner. Workers claim job numbers from a
 * shared counter, and each number fixes its loadout, its run and its result slot, so scheduling
 * cannot change the order of the output. The calling thread only reports progress until the last
 * worker leaves, and the reports are written after an early stop too.
 */
#include "app/sim/simulator.h"

#include "app/sim/progress_bar.h"
#include "app/sim/report.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace sim {
namespace {

// Set from the signal handler; a lock-free atomic is safe there.
std::atomic<bool> gStop{false};
// A handler that interrupted the holder of a lock could deadlock on it, so a platform where this
// atomic needs one fails the build.
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

std::uint64_t DeriveSeed(std::uint64_t base, int run) {
  // Unsigned arithmetic wraps by definition here. The +1 keeps base 0, run 0 from feeding zero to
  // the mixing below, which would return zero.
  std::uint64_t z = base + 0x9e3779b97f4a7c15ull * (static_cast<std::uint64_t>(run) + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::vector<MatchResult> RunMatches(const SimulateOptions& options, const std::atomic<bool>& stop,
                                    const std::function<void(const Progress&)>& onProgress) {
  const int perLoadout = std::max(0, options.runs);
  std::vector<Loadout> loadouts = options.loadouts;
  // No loadouts means one default-constructed loadout, so the job arithmetic has at least one
  // entry to index.
  if (loadouts.empty()) loadouts.push_back(Loadout{});
  const int total = perLoadout * static_cast<int>(loadouts.size());
  int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may return 0, which becomes one worker; more workers than matches would
  // have nothing to do.
  jobs = std::clamp(jobs, 1, std::max(1, total));

  // One slot per job, filled in whatever order matches end; the flags tell a stored result from a
  // default one left by a match that was cut or never begun.
  std::vector<MatchResult> results(static_cast<std::size_t>(total));
  std::vector<char> finished(static_cast<std::size_t>(total), 0);
  std::atomic<int> next{0};
  std::mutex mutex;  // guards done and wakes the reporting thread
  std::condition_variable changed;
  int done = 0;
  int running = jobs;

  auto worker = [&] {
    for (;;) {
      if (stop.load()) break;
      const int job = next.fetch_add(1);
      // Also guards the divisions below: with zero runs the total is 0, so the first claim leaves
      // before dividing by perLoadout.
      if (job >= total) break;
      const Loadout& loadout = loadouts[static_cast<std::size_t>(job / perLoadout)];
      MatchSpec spec;
      spec.level = options.level;
      spec.loadout = loadout;
      // The seed depends on the run alone, so run 1 of each loadout shares a seed. With 3 runs and
      // 2 loadouts, job 4 is loadout 1, run 1.
      spec.seed = DeriveSeed(options.seed, job % perLoadout);
      spec.maxFrames = options.maxFrames;
      spec.serverUrl = options.serverUrl;
      MatchResult r = RunMatch(spec, &stop);
      r.run = job % perLoadout;
      // A match cut short by the stop is left out; one that ran out of frames is a result.
      const bool keep = !r.interrupted;
      std::lock_guard lock(mutex);
      if (keep) {
        results[static_cast<std::size_t>(job)] = std::move(r);
        finished[static_cast<std::size_t>(job)] = 1;
        ++done;
      }
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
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
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      // The timeout keeps the elapsed time moving while no match ends; early or spurious wakes
      // only cause an extra report, as the loop tests the count itself.
      changed.wait_for(lock, std::chrono::milliseconds(100));
      const Progress p{done, total, elapsed()};
      // The callback runs unlocked so that a slow one does not hold up workers storing results.
      lock.unlock();
      if (onProgress) onProgress(p);
      lock.lock();
    }
  }
  for (auto& t : threads) t.join();
  // With the workers joined, the count can be read without the lock, and this call carries the
  // final figure.
  if (onProgress) onProgress({done, total, elapsed()});

  std::vector<MatchResult> out;
  out.reserve(static_cast<std::size_t>(done));
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (finished[i]) out.push_back(std::move(results[i]));
  }
  return out;
}

int SimulateMain(int argc, char** argv) {
  SimulateOptions opt;
  std::string loadoutsFile;
  std::string out = opt.out.string();
  CLI::App cli{"Plays many unattended matches of a level and writes a balance report",
               "arcane-arena simulate"};
  cli.add_option("--level", opt.level, "Level to play")->capture_default_str();
  cli.add_option("--runs", opt.runs, "Matches per loadout")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--jobs", opt.jobs, "Worker threads (default: one per core)")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--loadouts", loadoutsFile,
                 "Loadouts file (JSON; see docs/loadouts.example.json); default: the game's own");
  cli.add_option("--seed", opt.seed, "Base seed; each run's seed derives from it and its index")
      ->capture_default_str();
  cli.add_option("--out", out, "Folder for results.csv and report.html")->capture_default_str();
  cli.add_option("--max-frames", opt.maxFrames, "Frames after which a match is cut off")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A help request arrives here as well; exit() prints the fitting text and gives 0 for help,
    // nonzero for an error.
    return cli.exit(e);
  }
  opt.out = out;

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
    auto probe = MakeMatchEngine(opt.seed, opt.serverUrl);
    const bool known =
        opt.level != "Loading" && opt.level != "Menu" && probe->scenes().IsRegistered(opt.level);
    if (!known) {
      std::cerr << "arcane-arena simulate: --level " << opt.level << ": no such level\n";
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(opt.out, ec);
  if (ec) {
    std::cerr << "arcane-arena simulate: cannot create " << opt.out.string() << ": " << ec.message()
              << "\n";
    return 2;
  }

  // Optional so that construction can fail inside the try while the object stays alive until the
  // matches are over.
  std::optional<RefusingPort> port;
  try {
    port.emplace();
  } catch (const std::exception& e) {
    std::cerr << "arcane-arena simulate: " << e.what() << "\n";
    return 1;
  }
  opt.serverUrl = port->url();

  // Cleared before the handlers go in, so a signal that arrives once they are installed is not
  // wiped out.
  gStop = false;
  std::signal(SIGINT, [](int) { gStop = true; });
  std::signal(SIGTERM, [](int) { gStop = true; });
  // Thousands of matches would fill the terminal with their console lines.
  engine::Debug::SetEcho(false);
  ProgressBar bar(stderr, ::isatty(STDERR_FILENO) == 1);
  Progress last;
  std::vector<MatchResult> results = RunMatches(opt, gStop, [&](const Progress& p) {
    last = p;
    bar.Update(p.done, p.total, p.elapsedSeconds);
  });
  bar.Finish(last.done, last.total, last.elapsedSeconds);
  engine::Debug::SetEcho(true);
  // From here a second Ctrl-C ends the process at once, even during report writing.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  ReportInfo info;
  info.level = opt.level;
  info.seed = opt.seed;
  info.runsPerLoadout = opt.runs;
  info.jobs = opt.jobs > 0 ? opt.jobs : static_cast<int>(std::thread::hardware_concurrency());
  info.wallSeconds = last.elapsedSeconds;
  info.interrupted = gStop.load();
  // Mirrors the fallback in RunMatches, so the report lists the loadout that was played.
  info.loadouts = opt.loadouts.empty() ? std::vector<Loadout>{Loadout{}} : opt.loadouts;
  try {
    WriteCsv(opt.out / "results.csv", results);
    WriteHtml(opt.out / "report.html", results, info);
  } catch (const std::exception& e) {
    std::cerr << "arcane-arena simulate: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "arcane-arena simulate: " << results.size() << " matches"
            << (info.interrupted ? " (stopped early)" : "") << "; wrote "
            << (opt.out / "results.csv").string() << " and " << (opt.out / "report.html").string()
            << "\n";
  // 130 is the shell's convention for an end by SIGINT (128 + 2); a SIGTERM stop returns it too.
  return info.interrupted ? 130 : 0;
}

}  // namespace sim
