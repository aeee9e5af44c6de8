// Cost of saving the profile on the main thread: one committed write to the SQLite key-value
// store (WAL, synchronous=NORMAL: safe from a process crash, flushed to disk by the store's own
// thread) next to the crash-safe ways of keeping a JSON profile file: write a temporary file and
// rename it over the old one, once with fsync of the file and its folder (safe from power loss
// too) and once without (safe from a process crash only, like the store). All three run
// interleaved in the same loop on a real disk folder under the build directory (not /tmp, which
// may be tmpfs), so the ratios compare like with like on a noisy machine. Medians and p99s are
// per save.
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

void WriteAll(int fd, const std::string& text, const std::filesystem::path& file) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    throw std::runtime_error("cannot write " + file.string());
  }
}

// The whole file is replaced atomically: a crash leaves the old or the new one, never half.
void ReplaceFile(const std::filesystem::path& file, const std::string& text, bool sync) {
  const auto tmp = std::filesystem::path(file).concat(".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + tmp.string());
  WriteAll(fd, text, tmp);
  if (sync && ::fsync(fd) != 0) throw std::runtime_error("cannot fsync " + tmp.string());
  ::close(fd);
  if (::rename(tmp.c_str(), file.c_str()) != 0) throw std::runtime_error("cannot rename");
  if (sync) {
    // The rename itself is durable only once the folder is synced.
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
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

struct Series {
  std::vector<double> us;
  double median = 0, p99 = 0;
  void Finish() {
    median = Percentile(us, 0.5);
    p99 = Percentile(us, 0.99);
  }
};

struct Figures {
  Series store, fileSync, fileNoSync;
};
Figures gFigures;

void BM_ProfileSave(benchmark::State& state) {
  const auto folder = BenchFolder();
  Figures f;
  {
    engine::SqliteStore store(folder / engine::SqliteStore::kFileName);
    const auto synced = folder / "profile-synced.json";
    const auto unsynced = folder / "profile.json";
    store.SetString("player", PlayerJson(0));  // the row exists, as after a first start
    ReplaceFile(synced, ProfileFileJson(0), true);
    ReplaceFile(unsynced, ProfileFileJson(0), false);

    int gold = 0;
    for (auto _ : state) {
      ++gold;
      f.store.us.push_back(TimeUs([&] { store.SetString("player", PlayerJson(gold)); }));
      f.fileSync.us.push_back(TimeUs([&] { ReplaceFile(synced, ProfileFileJson(gold), true); }));
      f.fileNoSync.us.push_back(
          TimeUs([&] { ReplaceFile(unsynced, ProfileFileJson(gold), false); }));
    }
  }
  for (Series* s : {&f.store, &f.fileSync, &f.fileNoSync}) s->Finish();
  state.counters["store_median_us"] = f.store.median;
  state.counters["store_p99_us"] = f.store.p99;
  state.counters["fsync_file_p99_us"] = f.fileSync.p99;
  state.counters["plain_file_p99_us"] = f.fileNoSync.p99;
  state.counters["p99_vs_fsync_file"] = f.store.p99 / f.fileSync.p99;
  state.counters["p99_vs_plain_file"] = f.store.p99 / f.fileNoSync.p99;
  gFigures = std::move(f);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileSave)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& f = gFigures;
  std::printf(
      "profile save on the main thread, median / p99 in us:\n"
      "  store (WAL, NORMAL)            %7.1f / %7.1f\n"
      "  JSON temp file + rename, fsync %7.1f / %7.1f  (store ratio %.3f / %.3f)\n"
      "  JSON temp file + rename        %7.1f / %7.1f  (store ratio %.3f / %.3f)\n",
      f.store.median, f.store.p99, f.fileSync.median, f.fileSync.p99,
      f.store.median / f.fileSync.median, f.store.p99 / f.fileSync.p99, f.fileNoSync.median,
      f.fileNoSync.p99, f.store.median / f.fileNoSync.median, f.store.p99 / f.fileNoSync.p99);
  return 0;
}
