// Cost of saving the profile: one committed write to the SQLite key-value store next to the
// alternative of rewriting a whole JSON profile file with fsync. Both run interleaved in the same
// loop on a real disk folder under the build directory (not /tmp, which may be tmpfs), so the
// reported ratios compare like with like on a noisy machine. Medians and p99s are per write.
#include "engine/platform/sqlite_store.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long kTmpfsMagic = 0x01021994;

std::filesystem::path BenchFolder() {
  // Next to the binary, i.e. inside the build directory.
  const auto folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "store-bench-data";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) == 0 && fs.f_type == kTmpfsMagic) {
    std::fprintf(stderr, "warning: %s is on tmpfs; fsync costs are not a disk's\n", folder.c_str());
  }
  return folder;
}

// A stored "player" record of the usual size, with the gold changing on every save.
std::string PlayerJson(int gold) {
  return fmt::format(
      R"({{"id":0,"name":"Player Name","color":null,"playerKill":0,"gold":{},"energy":100,)"
      R"("PlayerLevels":{{"LAVA":{{"LevelType":1,"CurrentWave":3}},"ICE":{{"LevelType":2,"CurrentWave":1}}}}}})",
      gold);
}

// The whole profile as one JSON document: what a file-based store would rewrite on each change.
std::string ProfileFileJson(int gold) {
  return fmt::format(
      R"({{"playerSpells":"[1,2,3]","playerLevels-1":"[1,2]","playerChars":"[0,1]",)"
      R"("playerName":"Player Name","fpsEnabled-1":0,"vibrationEnabled":1,"Energy":100,)"
      R"("playerColor-1":"#FF0000FF","player":{}}})",
      PlayerJson(gold));
}

void RewriteWithFsync(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string());
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + file.string());
}

double Percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[i];
}

template <class F>
double TimeUs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
  double storeMedian = 0, storeP99 = 0, fileMedian = 0, fileP99 = 0;
};
Figures gFigures;

void BM_ProfileSave(benchmark::State& state) {
  const auto folder = BenchFolder();
  engine::SqliteStore store(folder / engine::SqliteStore::kFileName);
  const auto file = folder / "profile.json";
  store.SetString("player", PlayerJson(0));  // the row exists, as after a first start
  RewriteWithFsync(file, ProfileFileJson(0));

  std::vector<double> storeUs, fileUs;
  int gold = 0;
  for (auto _ : state) {
    ++gold;
    storeUs.push_back(TimeUs([&] { store.SetString("player", PlayerJson(gold)); }));
    fileUs.push_back(TimeUs([&] { RewriteWithFsync(file, ProfileFileJson(gold)); }));
  }
  gFigures = {Percentile(storeUs, 0.5), Percentile(storeUs, 0.99), Percentile(fileUs, 0.5),
              Percentile(fileUs, 0.99)};
  state.counters["store_median_us"] = gFigures.storeMedian;
  state.counters["store_p99_us"] = gFigures.storeP99;
  state.counters["file_median_us"] = gFigures.fileMedian;
  state.counters["file_p99_us"] = gFigures.fileP99;
  state.counters["median_ratio"] = gFigures.storeMedian / gFigures.fileMedian;
  state.counters["p99_ratio"] = gFigures.storeP99 / gFigures.fileP99;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileSave)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "committed store write vs JSON file rewrite + fsync: median %.1f us vs %.1f us (ratio %.2f), "
      "p99 %.1f us vs %.1f us (ratio %.2f)\n",
      gFigures.storeMedian, gFigures.fileMedian, gFigures.storeMedian / gFigures.fileMedian,
      gFigures.storeP99, gFigures.fileP99, gFigures.storeP99 / gFigures.fileP99);
  return 0;
}
