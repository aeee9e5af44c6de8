// A session recorded in a window (SDL's offscreen driver stands in for a display) replays
// headless through the real binary to the hash the recording printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::RunProcess;

namespace {

std::string HashIn(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("State hash: ([0-9a-f]{16})")) ? m.str(1) : "";
}

TEST(RecordReplay, AWindowSessionReplaysHeadlessToTheSameHash) {
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-e2e-replay-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "session.rec";
  // Mesa's GL driver keeps a few allocations to the end; leak checks of the window run would
  // blame them on the game.
  auto rec = RunProcess(
      {BuiltBinary("app/arcane-arena").string(), "--autoplay", "--level", "Lava", "--seed", "9",
       "--frames", "600", "--record", file.string(), "--profile", (dir / "profile").string()},
      std::chrono::seconds(120),
      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(rec.exitCode, 0) << rec.output;
  if (rec.output.find("Recording the session in a window") == std::string::npos) {
    GTEST_SKIP() << "no window could be opened here:\n" << rec.output;
  }
  const std::string recorded = HashIn(rec.output);
  ASSERT_FALSE(recorded.empty()) << rec.output;

  auto replay = RunProcess({BuiltBinary("app/arcane-arena").string(), "--replay", file.string()},
                           std::chrono::seconds(60));
  EXPECT_EQ(replay.exitCode, 0) << replay.output;
  EXPECT_EQ(HashIn(replay.output), recorded) << replay.output;
  EXPECT_NE(replay.output.find("Replay matches the recording (600 frames)"), std::string::npos)
      << replay.output;
  fs::remove_all(dir);
}

}  // namespace
