// The balance simulator's throughput: matches per second on 1, 2, 4, 8 and all workers, each
// worker playing whole matches on an engine of its own. The one-worker rate is the baseline of the
// same run: "speedup" is the rate over it and "efficiency" the speed-up per worker (1 would be
// perfect scaling; the goal is at least 0.8 up to 8 workers on 8 free cores). Matches are cut at
// one minute of game time so every one costs about the same. The host's core count and load are
// in the context lines, since a busy machine shares its cores with this run.
#include "app/sim/simulator.h"
#include "engine/core/console.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

constexpr int kMatchFrames = 3600;
constexpr int kMatchesPerWorker = 3;

double gBaselineRate = 0;

void BM_Matches(benchmark::State& state) {
  engine::Debug::SetEcho(false);
  const int jobs = static_cast<int>(state.range(0));
  sim::SimulateOptions options;
  options.jobs = jobs;
  options.runs = kMatchesPerWorker * jobs;
  options.maxFrames = kMatchFrames;
  sim::RefusingPort port;
  options.serverUrl = port.url();
  const std::atomic<bool> stop{false};
  int matches = 0;
  double seconds = 0;
  for (auto _ : state) {
    options.seed += 1;  // new draws each iteration
    const auto start = std::chrono::steady_clock::now();
    const auto results = sim::RunMatches(options, stop, nullptr);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    matches += static_cast<int>(results.size());
    seconds += s;
  }
  const double rate = seconds > 0 ? matches / seconds : 0;
  if (jobs == 1) gBaselineRate = rate;
  state.counters["matches_per_s"] = rate;
  state.counters["per_worker"] = rate / jobs;
  if (gBaselineRate > 0) {
    state.counters["speedup"] = rate / gBaselineRate;
    state.counters["efficiency"] = rate / gBaselineRate / jobs;
  }
}

void Workers(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // One worker first: the others are measured against it.
  for (int jobs : {1, 2, 4, 8}) {
    if (jobs <= cores) b->Arg(jobs);
  }
  if (cores > 8) b->Arg(cores);
}

BENCHMARK(BM_Matches)->Apply(Workers)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
  benchmark::AddCustomContext("load_average_1min", LoadAverage());
  benchmark::AddCustomContext("match", std::to_string(kMatchFrames) + " frames of Lava");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
