// The real arcane-arena binary, run headless as a player or a CI job would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::RunProcess;

namespace {

// Clears whatever an earlier run left at the path and returns it without creating it, so a caller
// that needs the folder must make it. The process id keeps test processes running at the same time
// apart.
fs::path TempDir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("arcane-e2e-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir;
}

TEST(GameBinary, HeadlessRunOnAFreshProfileExitsCleanly) {
  const fs::path profile = TempDir("fresh");
  // A closed port: the game must stay offline and still finish promptly.
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--frames", "30",
                       "--profile", profile.string(), "--server", "http://127.0.0.1:9"},
                      std::chrono::seconds(60));
  EXPECT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Scene \"Loading\" loaded"), std::string::npos) << r.output;
  // TempDir left no folder here, so its presence now shows that the run itself created the
  // profile.
  EXPECT_TRUE(fs::is_directory(profile));
  fs::remove_all(profile);
}

TEST(GameBinary, UnusableProfileFolderGivesOneErrorLine) {
  const fs::path base = TempDir("blocked");
  // The folder has to exist first, since std::ofstream creates a file but not its parent
  // directories.
  fs::create_directories(base);
  { std::ofstream(base / "file") << "x"; }
  // Neither path can become a directory: the first has a regular file as its parent, and /proc
  // refuses new entries even to root.
  const struct {
    const char* name;
    fs::path profile;
  } cases[] = {{"under a file", base / "file" / "profile"}, {"in /proc", "/proc/arcane-arena"}};
  for (const auto& c : cases) {
    auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--frames", "1",
                         "--profile", c.profile.string()});
    EXPECT_NE(r.exitCode, 0) << c.name;
    // Counts newlines, so a second line of output fails the test, as does a message without a line
    // end.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.profile.string()), std::string::npos) << c.name << ": " << r.output;
  }
  // Nothing written beside the blocked profile.
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);
  fs::remove_all(base);
}

// Nobody hears a headless run: it opens no audio device, not even SDL's silent one (whose
// closing alone cost a mix period's wait). A driver that cannot open would otherwise be tried and
// reported.
TEST(GameBinary, AHeadlessRunOpensNoAudioDevice) {
  const fs::path profile = TempDir("silent");
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--frames", "1",
                       "--profile", profile.string(), "--server", "http://127.0.0.1:9"},
                      std::chrono::seconds(60), {"SDL_AUDIODRIVER=no-such-driver"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("Audio:"), std::string::npos) << r.output;
  fs::remove_all(profile);
}

// Numbers that do not fit are refused in one line naming the option, before anything runs.
TEST(GameBinary, ArgumentsThatDoNotFitAreRefusedInOneLine) {
  const fs::path profile = TempDir("arguments");
  const std::string game = BuiltBinary("app/arcane-arena").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"seed -1",
       {"--headless", "--frames", "1", "--seed", "-1"},
       "arcane-arena: --seed -1: not a whole number from 0 to 18446744073709551615\n"},
      {"seed 2^64",
       {"--headless", "--frames", "1", "--seed", "18446744073709551616"},
       "arcane-arena: --seed 18446744073709551616: not a whole number from 0 to "
       "18446744073709551615\n"},
      {"seed 2^65",
       {"--headless", "--frames", "1", "--seed", "36893488147419103232"},
       "arcane-arena: --seed 36893488147419103232: not a whole number from 0 to "
       "18446744073709551615\n"},
      {"simulate seed -1",
       {"simulate", "--seed", "-1"},
       "arcane-arena simulate: --seed -1: not a whole number from 0 to 18446744073709551615\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{game};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.args.front() != "simulate") {
      argv.insert(argv.end(), {"--profile", profile.string()});
    } else {
      argv.insert(argv.end(), {"--out", (profile / "sim").string()});
    }
    auto r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.output;
    EXPECT_EQ(r.output, c.line) << c.name;
  }
  EXPECT_FALSE(fs::exists(profile / "sim"));
  fs::remove_all(profile);
}

}  // namespace
