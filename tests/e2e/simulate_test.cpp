// `arcane-arena simulate` through the real binary: a small batch writes its CSV and report, one
// seed gives one batch whatever the number of workers, and a bad loadouts file is refused with a
// single line before any match is played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using testing_support::BuiltBinary;
using testing_support::RunProcess;

namespace {

// A file that cannot be opened reads as an empty string, not as a failure, so a caller may poll a
// log that is not there yet.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Simulate : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side out of each other's
    // files. Clearing the directory first drops what an earlier run with the same id may have
    // left.
    mDir =
        fs::temp_directory_path() / ("arcane-e2e-sim-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  testing_support::ProcessResult Run(std::vector<std::string> args) {
    // The vector is taken by value, so putting the binary and its subcommand in front leaves the
    // caller's arguments as they were.
    args.insert(args.begin(), {BuiltBinary("app/arcane-arena").string(), "simulate"});
    return RunProcess(args, std::chrono::seconds(120));
  }
  fs::path mDir;
};

TEST_F(Simulate, ABatchWritesOneRowPerMatchTheSameForAnyNumberOfWorkers) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the game opens it. The second loadout leaves out the character, and its rows are expected to
  // say WIZARD.
  std::ofstream(mDir / "loadouts.json")
      << R"([{"name": "m", "character": "ROGUE", "spells": ["METEOR", "FIREBALL"]}, )"
         R"({"name": "f", "spells": ["FROSTBOLT"]}])";
  // The seed and every other input stay the same between calls; just the worker count and the
  // output directory differ, so a difference in the CSV can come from nothing but the scheduling.
  auto batch = [&](const std::string& jobs, const std::string& out) {
    auto r = Run({"--runs", "2", "--jobs", jobs, "--seed", "5", "--max-frames", "900", "--loadouts",
                  (mDir / "loadouts.json").string(), "--out", (mDir / out).string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Not a terminal: plain progress lines, no carriage returns.
    EXPECT_NE(r.output.find("simulate: 4/4 runs"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\r'), std::string::npos);
    return Read(mDir / out / "results.csv");
  };
  const std::string one = batch("1", "a");
  const std::string three = batch("3", "b");
  EXPECT_EQ(one, three);
  std::istringstream lines(one);
  std::vector<std::string> rows;
  for (std::string l; std::getline(lines, l);) rows.push_back(l);
  // One header line plus 2 loadouts x 2 runs.
  ASSERT_EQ(rows.size(), 5u) << one;
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. Rows
  // follow the loadouts' order and then the run number, counted from 0: the first data row is run
  // 0 of "m", the last is run 1 of "f", however the workers finished.
  EXPECT_EQ(rows[1].rfind("m,ROGUE,0,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[4].rfind("f,WIZARD,1,", 0), 0u) << rows[4];
  const std::string html = Read(mDir / "a" / "report.html");
  EXPECT_NE(html.find("<svg class=\"plot histogram\""), std::string::npos);
  EXPECT_NE(html.find("<svg class=\"plot boxplot\""), std::string::npos);
}

TEST_F(Simulate, RefusesAnUnknownSpellOrCharacterInOneLine) {
  struct Case {
    const char* json;
    const char* line;
  };
  const Case cases[] = {
      {R"([{"spells": ["FIREBALL", "FIRESTORM"]}])", "unknown spell \"FIRESTORM\""},
      {R"([{"character": "NECROMANCER", "spells": ["FIREBALL"]}])",
       "unknown character \"NECROMANCER\""},
  };
  for (const Case& c : cases) {
    const fs::path file = mDir / "bad.json";
    std::ofstream(file) << c.json;
    auto r = Run({"--runs", "1", "--loadouts", file.string(), "--out", (mDir / "out").string()});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    // Loadouts are counted from 1 in the message, so the sole entry of the array is "loadout 1".
    EXPECT_EQ(r.output.rfind("arcane-arena simulate: " + file.string() + ": loadout 1: ", 0), 0u)
        << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(mDir / "out" / "results.csv"));
  }
}

TEST_F(Simulate, StopsOnInterruptAndKeepsWhatFinished) {
  const fs::path out = mDir / "out";
  testing_support::ChildProcess child({BuiltBinary("app/arcane-arena").string(), "simulate",
                                       "--runs", "40", "--jobs", "2", "--out", out.string()},
                                      mDir / "log.txt");
  // A bounded wait for the first progress line that counts finished matches, then Ctrl-C.
  const std::regex some(R"(simulate: [1-9]\d*/40 runs)");
  // The pattern leaves out 0/40, since an interrupt before the first finished match would leave
  // nothing to keep. At most 1200 waits of 50 ms, about a minute.
  for (int i = 0; i < 1200 && !std::regex_search(Read(mDir / "log.txt"), some); ++i) {
    usleep(50 * 1000);
  }
  const int code = child.Stop(SIGINT);
  const std::string log = Read(mDir / "log.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(simulate: (\d+) matches)"))) << log;
  const int kept = std::stoi(m.str(1));
  // The batch may finish all 40 matches before the signal lands, so the early-stop checks apply
  // only to a smaller count. 130 is 128 plus SIGINT's number, 2.
  if (kept < 40) {
    EXPECT_EQ(code, 130) << log;
    EXPECT_NE(log.find("(stopped early)"), std::string::npos) << log;
  }
  EXPECT_GT(kept, 0) << log;
  const std::string csv = Read(out / "results.csv");
  // The header adds one line: 7 matches kept would give 8 line ends. A row cut off by the
  // interrupt would break the count.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kept + 1) << csv;
  EXPECT_TRUE(fs::exists(out / "report.html"));
}

// Batch sizes that cannot be played are refused in one plain line before anything is written.
TEST_F(Simulate, BatchesOutsideTheirBoundsAreRefusedInOnePlainLine) {
  std::string eleven = "[";
  for (int i = 0; i < 11; ++i) eleven += std::string(i ? ", " : "") + R"({"spells": ["BLAST"]})";
  std::ofstream(mDir / "eleven.json") << eleven << "]";
  const struct {
    const char* runs;
    bool eleven;
    const char* line;
  } cases[] = {
      {"0", false, "--runs 0: not a whole number from 1 to 1000000"},
      {"-1", false, "--runs -1: not a whole number from 1 to 1000000"},
      {"2147483647", false, "--runs 2147483647: not a whole number from 1 to 1000000"},
      {"1000000000", false, "--runs 1000000000: not a whole number from 1 to 1000000"},
      {"1000000", true, "--runs 1000000 with 11 loadouts makes 11000000 matches; at most 10000000"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--runs", c.runs, "--out", (mDir / "out").string()};
    if (c.eleven) args.insert(args.end(), {"--loadouts", (mDir / "eleven.json").string()});
    auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << c.runs << ": " << r.output;
    EXPECT_EQ(r.output, std::string("arcane-arena simulate: ") + c.line + "\n") << c.runs;
    EXPECT_FALSE(fs::exists(mDir / "out" / "results.csv")) << c.runs;
  }
}

// An output folder that takes no file fails before the first match, with the system's reason.
TEST_F(Simulate, AnUnwritableOutputFailsBeforeTheFirstMatch) {
  auto r = Run({"--runs", "1000", "--out", "/proc/self"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.output.rfind("arcane-arena simulate: cannot write /proc/self/results.csv: ", 0), 0u)
      << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

// A disk that fills during the batch (a file size limit stands in for it): the batch stops at
// the first refused row with the reason, and the previous run's pair of files stays as it was.
TEST_F(Simulate, AFullDiskStopsTheBatchAndKeepsThePreviousFiles) {
  const fs::path out = mDir / "out";
  fs::create_directories(out);
  std::ofstream(out / "results.csv") << "old csv\n";
  std::ofstream(out / "report.html") << "old html\n";
  // Ignored, SIGXFSZ turns a write past the limit into the EFBIG a full disk's ENOSPC is like.
  const std::string command =
      "trap '' XFSZ; ulimit -f 4; exec '" + BuiltBinary("app/arcane-arena").string() +
      "' simulate --runs 1000 --jobs 2 --max-frames 30 --out '" + out.string() + "'";
  auto r = RunProcess({"/bin/bash", "-c", command}, std::chrono::seconds(120));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("arcane-arena simulate: cannot write " + (out / "results.csv").string() +
                          ": File too large"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(Read(out / "results.csv"), "old csv\n");
  EXPECT_EQ(Read(out / "report.html"), "old html\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

}  // namespace
