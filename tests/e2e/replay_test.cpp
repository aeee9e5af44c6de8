// A session recorded in a window (SDL's offscreen driver stands in for a display) replays
// headless through the real binary to the hash the recording printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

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

// A recording that cannot be kept is refused before the session is played.
TEST(RecordReplay, AnUnwritableRecordingFailsBeforeTheSession) {
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--frames", "100000",
                       "--record", "/proc/self/session.rec"},
                      std::chrono::seconds(60));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("cannot write /proc/self/session.rec: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Recording the session"), std::string::npos) << r.output;
}

// A recording of an hour of frames of a level left alone: the replay runs until Ctrl-C, which ends
// it at once with the frame it reached.
TEST(RecordReplay, ALongReplayStopsOnInterrupt) {
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-e2e-replay-stop-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "long.rec";
  {
    // A level left alone ends quickly and then replays very fast, so an hour of frames can be
    // over before the signal: a harmless input every 200,000 frames keeps the tape legal for
    // 4,000,000 frames, many seconds even at that speed.
    std::ofstream out(file);
    out << "arcane-arena recording 1\nseed 1\nlevel Lava\nads-close 1\n";
    for (int frame = 200000; frame <= 4000000; frame += 200000)
      out << "e " << frame << " 0 8 0 0 0\n";
    out << "frames 4000000\nhash 0123456789abcdef\n";
  }
  testing_support::ChildProcess replay(
      {BuiltBinary("app/arcane-arena").string(), "--replay", file.string()}, dir / "replay.log");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(replay.running());
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(replay.Stop(SIGINT), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  std::ifstream log(dir / "replay.log");
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(output.find("Replay stopped at frame "), std::string::npos) << output;
  fs::remove_all(dir);
}

}  // namespace
