// A level played unattended by the real binary: started from the menu with --level, headless, it
// prints one summary line per game second and a final one; bots cast from the first wave on and
// the fight takes lives. Against the reference server, the level's records arrive in their
// exact forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/sqlite_rows.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::ChildProcess;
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

std::set<std::pair<std::string, std::string>> StoredEvents(const fs::path& db) {
  const auto rows =
      testing_support::Rows(db, "SELECT event_type, coalesce(event_info, '-') FROM log_info");
  return {rows.begin(), rows.end()};
}

TEST(LevelRun, AutoplayedLavaRecordsItsEventsOnTheServer) {
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-e2e-level-server-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int port = testing_support::FreeLoopbackPort();
  ChildProcess server({BuiltBinary("server/arcane-server").string(), "--bind", "127.0.0.1",
                       "--port", std::to_string(port), "--db", (dir / "server.db").string()},
                      dir / "server.log");
  ASSERT_TRUE(testing_support::WaitForPort(port, std::chrono::seconds(20)));
  // Two minutes of play: with this seed the autoplayed player clears the first wave well within
  // it (an unlucky seed can keep a bot alive that long).
  auto r = RunProcess(
      {BuiltBinary("app/arcane-arena").string(), "--headless", "--autoplay", "--level", "Lava",
       "--seed", "1", "--frames", "7200", "--profile", (dir / "profile").string(), "--server",
       "http://127.0.0.1:" + std::to_string(port)},
      std::chrono::seconds(120));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto events = StoredEvents(dir / "server.db");
  for (const std::pair<std::string, std::string>& e :
       {std::pair<std::string, std::string>{"Player Started New Level", "LAVA"},
        {"Bot Fired Spell", "FIREBALL"},
        {"Player Completed Wave", "1"},
        {"Checking RewardedBonus Ad", "True"},
        {"Player Viewed Bonus Menu", "-"}}) {
    EXPECT_TRUE(events.count(e)) << e.first << " " << e.second << "\n" << r.output;
  }
  bool collided = false;
  for (const auto& [type, info] : events) collided |= type == "Projectile Collided";
  EXPECT_TRUE(collided);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  fs::remove_all(dir);
}

TEST(LevelRun, AnUnknownLevelIsRefused) {
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--level",
                       "Atlantis", "--frames", "10", "--profile",
                       (fs::temp_directory_path() / "arcane-e2e-level-unknown").string()});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("--level Atlantis: no such level"), std::string::npos) << r.output;
}

}  // namespace
