// A level played unattended by the real binary: started from the menu with --level, headless, it
// prints one summary line per game second and a final one; bots cast from the first wave on and
// the fight takes lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::RunProcess;

namespace {

struct Summary {
  int lines = 0;
  int casts = 0;
  int deaths = 0;
  bool final = false;
};

Summary Read(const std::string& output) {
  static const std::regex kLine(
      R"((\[Lava +\d+s\]|Run summary:) bots alive \d+/\d+, projectiles in flight \d+, casts (\d+), deaths (\d+) \(player \d+\), wave \d+)");
  Summary s;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kLine);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].str().starts_with("Run summary")) {
      s.final = true;
    } else {
      ++s.lines;
    }
    s.casts = std::stoi(m[2].str());
    s.deaths = std::stoi(m[3].str());
  }
  return s;
}

Summary Play(int frames) {
  const fs::path profile =
      fs::temp_directory_path() /
      ("arcane-e2e-level-" + std::to_string(getpid()) + "-" + std::to_string(frames));
  fs::remove_all(profile);
  auto r = RunProcess(
      {BuiltBinary("app/arcane-arena").string(), "--headless", "--level", "Lava", "--frames",
       std::to_string(frames), "--profile", profile.string(), "--server", "http://127.0.0.1:9"},
      std::chrono::seconds(120));
  fs::remove_all(profile);
  EXPECT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Scene \"Lava\" loaded"), std::string::npos) << r.output;
  return Read(r.output);
}

TEST(LevelRun, HalfAMinuteOfLavaShowsBotsCasting) {
  const Summary s = Play(1800);
  EXPECT_GE(s.lines, 28);  // the level starts a few frames in
  EXPECT_TRUE(s.final);
  EXPECT_GT(s.casts, 3);
}

TEST(LevelRun, TwoMinutesOfLavaTakeLives) {
  const Summary s = Play(7200);
  EXPECT_GT(s.casts, 20);
  EXPECT_GT(s.deaths, 0);
}

TEST(LevelRun, AnUnknownLevelIsRefused) {
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--level",
                       "Atlantis", "--frames", "10", "--profile",
                       (fs::temp_directory_path() / "arcane-e2e-level-unknown").string()});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("--level Atlantis: no such level"), std::string::npos) << r.output;
}

}  // namespace
