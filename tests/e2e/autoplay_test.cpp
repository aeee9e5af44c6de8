// The autoplay driver through the real binary: it plays a Lava level to its end on the simulated
// clock, kills bots, one seed gives one report, and each seed ends in its golden state hash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::RunProcess;

namespace {

struct Report {
  std::string line;
  int kills = 0;
  std::string hash;
};

Report PlayLava(const std::string& seed, const std::string& run) {
  const fs::path profile =
      fs::temp_directory_path() / ("arcane-e2e-autoplay-" + run + "-" + std::to_string(getpid()));
  fs::remove_all(profile);
  // A closed port: offline, as a run without a server is.
  auto r = RunProcess({BuiltBinary("app/arcane-arena").string(), "--headless", "--autoplay",
                       "--level", "Lava", "--seed", seed, "--frames", "60000", "--profile",
                       profile.string(), "--server", "http://127.0.0.1:9"},
                      std::chrono::seconds(120));
  fs::remove_all(profile);
  EXPECT_FALSE(r.timedOut) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::smatch m;
  const std::regex line(
      R"(Autoplay: levels played 1 \(completed \d, game overs \d\), waves cleared (\d+), kills (\d+), gold (\d+), deaths (\d+), time played ([0-9.]+) s)");
  if (!std::regex_search(r.output, m, line)) {
    ADD_FAILURE() << "no report in:\n" << r.output;
    return {};
  }
  Report report{m.str(0), std::stoi(m.str(2)), ""};
  if (std::regex_search(r.output, m, std::regex("State hash: ([0-9a-f]{16})"))) {
    report.hash = m.str(1);
  }
  return report;
}

TEST(Autoplay, PlaysLavaKillingBotsAndOneSeedGivesOneReport) {
  const Report first = PlayLava("7", "a");
  const Report second = PlayLava("7", "b");
  EXPECT_GT(first.kills, 0) << first.line;
  EXPECT_EQ(first.line, second.line);
}

// Every build (libstdc++ or libc++, native or the web build) must print these: game state draws
// only through the engine's own distributions. A change to the game's rules changes them on
// purpose, in the commit that makes it.
TEST(Autoplay, EachSeedEndsInItsGoldenStateHash) {
  const struct {
    const char* seed;
    const char* hash;
  } kGolden[] = {{"7", "16f07ece193d8daa"}, {"1", "0d8bc48cc9279b70"}, {"2", "6a18ede00546223f"}};
  for (const auto& g : kGolden) {
    EXPECT_EQ(PlayLava(g.seed, std::string("golden-") + g.seed).hash, g.hash) << "seed " << g.seed;
  }
}

// The README's seeded example, run exactly as written there (its fresh folder made here), prints
// the report the README shows.
TEST(Autoplay, TheReadmesSeededExampleGivesItsReport) {
  std::ifstream readme(std::string(ARCANE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::string line, command, expected;
  while (std::getline(readme, line)) {
    if (command.empty() && line.starts_with("    $ arcane-arena --headless --autoplay")) {
      command = line.substr(6);
    }
    if (!command.empty() && expected.empty() && line.starts_with("    Autoplay: ")) {
      expected = line.substr(4);
    }
  }
  ASSERT_FALSE(command.empty());
  ASSERT_FALSE(expected.empty());
  const fs::path profile =
      fs::temp_directory_path() / ("arcane-e2e-readme-" + std::to_string(getpid()));
  fs::remove_all(profile);
  fs::create_directories(profile);
  // The binary under test in the command's place, and the fresh folder for "$(mktemp -d)".
  const std::string fresh = "\"$(mktemp -d)\"";
  ASSERT_NE(command.find(fresh), std::string::npos) << command;
  command.replace(command.find(fresh), fresh.size(), "'" + profile.string() + "'");
  command.replace(0, std::string("arcane-arena").size(),
                  "'" + BuiltBinary("app/arcane-arena").string() + "'");
  auto r = RunProcess({"/bin/sh", "-c", command}, std::chrono::seconds(120));
  fs::remove_all(profile);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(expected), std::string::npos) << command << "\n" << r.output;
}

}  // namespace
