// The whole game unattended: from a fresh profile the autoplayed game goes from the menu into
// Lava through the level slider, fights its waves, leaves through the level's own panel, and goes
// on with the next level while --frames lasts. Afterwards the profile holds what the end report
// says happened, and the reference server holds the wave, bonus and level records in their exact
// forms.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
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

using testing_support::Rows;

struct EndReport {
  int played = -1, completed = -1, gameOvers = -1, waves = -1, kills = -1, gold = -1, deaths = -1;
  double seconds = -1;
};

bool ReadReport(const std::string& output, EndReport& r) {
  static const std::regex kLine(
      R"(Autoplay: levels played (\d+) \(completed (\d+), game overs (\d+)\), waves cleared (\d+), kills (\d+), gold (\d+), deaths (\d+), time played ([0-9.]+) s)");
  std::smatch m;
  if (!std::regex_search(output, m, kLine)) return false;
  r = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
       std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]), std::stod(m[8])};
  return true;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GameLoop, FromAFreshProfileThroughLevelsAndBackToTheMenu) {
  const fs::path dir = fs::temp_directory_path() / ("arcane-e2e-loop-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int port = testing_support::FreeLoopbackPort();
  ChildProcess server({BuiltBinary("server/arcane-server").string(), "--bind", "127.0.0.1",
                       "--port", std::to_string(port), "--db", (dir / "server.db").string()},
                      dir / "server.log");
  ASSERT_TRUE(testing_support::WaitForPort(port, std::chrono::seconds(20)));

  // Ten minutes of game time on the simulated clock: a second or two of wall time.
  const auto r =
      RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--autoplay", "--frames",
                  "36000", "--seed", "7", "--profile", (dir / "profile").string(), "--server",
                  "http://127.0.0.1:" + std::to_string(port)},
                 std::chrono::seconds(120));
  ASSERT_FALSE(r.timedOut) << r.output;
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Arcane Arena stopped after 36000 frames"), std::string::npos)
      << "a run from the menu lasts its frames, whatever its levels do\n"
      << r.output;
  EXPECT_EQ(r.output.find("EXCEPTION "), std::string::npos) << r.output;

  EndReport report;
  ASSERT_TRUE(ReadReport(r.output, report)) << r.output;
  // Lava is started through the slider, ends, and the game is back in the menu for another.
  EXPECT_LT(r.output.find("Scene \"Menu\" loaded"), r.output.find("Scene \"Lava\" loaded"));
  EXPECT_GE(Count(r.output, "Scene \"Menu\" loaded"), 2) << r.output;
  EXPECT_GE(report.played, 2) << r.output;
  EXPECT_GE(report.completed + report.gameOvers, report.played - 1)
      << "every level but the last ended";
  EXPECT_GT(report.waves, 0);
  EXPECT_GT(report.kills, 0);
  EXPECT_EQ(report.deaths, report.gameOvers);
  EXPECT_GT(report.seconds, 60);
  EXPECT_LT(report.seconds, 600.0);
  EXPECT_GE(report.gold, 50 * report.completed) << "each completion pays 50 gold";

  // The profile holds the result.
  std::map<std::string, std::string> kv;
  for (auto& [key, value] : Rows(dir / "profile" / "profile.db", "SELECT key, value FROM kv")) {
    kv[key] = value;
  }
  ASSERT_TRUE(kv.count("player") && kv.count("playerLevels-1")) << "stored keys: " << kv.size();
  const nlohmann::json player = nlohmann::json::parse(kv["player"]);
  const nlohmann::json unlocked = nlohmann::json::parse(kv["playerLevels-1"]);
  EXPECT_GE(player.at("gold").get<int>(), 0);
  ASSERT_TRUE(player.at("PlayerLevels").contains("LAVA")) << kv["player"];
  const int lavaWave = player["PlayerLevels"]["LAVA"].at("CurrentWave").get<int>();
  EXPECT_GE(lavaWave, 1);
  EXPECT_LE(lavaWave, 4);
  // Each completion of the newest level unlocks one more, in order.
  std::vector<int> expected;
  for (int level = 1; level <= 1 + std::min(report.completed, 4); ++level) {
    expected.push_back(level);
  }
  EXPECT_EQ(unlocked.get<std::vector<int>>(), expected) << kv["playerLevels-1"];
  if (report.completed > 0) {
    EXPECT_EQ(lavaWave, 4) << "Lava, played first, was completed at its last wave";
  }

  // The server holds the records in their exact forms ("-" for no event information).
  std::set<std::pair<std::string, std::string>> events;
  std::set<std::string> chosen;
  for (auto& row :
       Rows(dir / "server.db", "SELECT event_type, coalesce(event_info, '-') FROM log_info")) {
    if (row.first.starts_with("Player Chosen Bonus")) chosen.insert(row.first + " " + row.second);
    events.insert(row);
  }
  const std::vector<std::pair<std::string, std::string>> kExpected = {
      {"Player Started New Level", "LAVA"},
      {"Player Completed Wave", "1"},
      {"Checking RewardedBonus Ad", "True"},
      {"Player Viewed Bonus Menu", "-"},
  };
  for (const auto& e : kExpected) {
    EXPECT_TRUE(events.count(e)) << e.first << " | " << e.second;
  }
  ASSERT_FALSE(chosen.empty()) << "a bonus was taken when offered";
  for (const std::string& c : chosen) {
    EXPECT_TRUE(c == "Player Chosen BonusDOUBLE_DAMAGE -" ||
                c == "Player Chosen BonusHEALTH_RESTORE -" || c == "Player Chosen BonusNONE -")
        << c;
  }
  if (report.completed > 0) {
    EXPECT_TRUE(events.count({"Player Completed Level", "LAVA"}));
    EXPECT_TRUE(events.count({"Player Unlocked New Level", "ICE"}));
    EXPECT_TRUE(events.count({"Player Started New Level", "ICE"})) << "the newest level next";
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  fs::remove_all(dir);
}

}  // namespace
