// The report's numbers and files, and the page as a browser draws it: Debian's chromium, headless,
// started by the test on a small report and gone when its screenshot is written.
#include "app/sim/report.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// Builds a made-up result whose other fields follow from the arguments. A negative clear time
// means the level was not cleared: the match then counts one death and 90 s played, otherwise no
// death and one second more than the clear time.
sim::MatchResult Match(const std::string& loadout, int run, int waves, double clear, int gold) {
  sim::MatchResult m;
  m.loadout = loadout;
  m.run = run;
  m.seed = 100 + static_cast<std::uint64_t>(run);
  m.finished = true;
  m.completed = clear >= 0;
  m.timeToClear = clear;
  m.wavesCleared = waves;
  m.timePlayed = clear >= 0 ? clear + 1 : 90;
  m.gold = gold;
  m.kills = waves * 3;
  m.deaths = m.completed ? 0 : 1;
  m.spells[game::SpellType::FIREBALL] = {40L * waves, waves * 2};
  m.spells[game::SpellType::METEOR] = {25L * waves, waves};
  return m;
}

// Two loadouts with twelve runs each, interleaved so that run i of "fire <b>" sits at index 2i and
// run i of "frost" right after it. Only runs with four waves clear the level: 2, 5, 8 and 11 for
// the first, 3, 7 and 11 for the second.
std::vector<sim::MatchResult> SmallBatch() {
  std::vector<sim::MatchResult> r;
  for (int i = 0; i < 12; ++i) {
    r.push_back(Match("fire <b>", i, 2 + i % 3, i % 3 == 2 ? 150.0 + 9 * i : -1, 60 + 7 * i));
    r.push_back(Match("frost", i, 1 + i % 4, i % 4 == 3 ? 200.0 + 5 * i : -1, 40 + 3 * i));
  }
  return r;
}

// Describes the batch SmallBatch makes, so the names and the run count must stay in step with it.
// The markup in the first name is there for the escaping test.
sim::ReportInfo Info() {
  sim::ReportInfo info;
  info.seed = 9;
  info.runsPerLoadout = 12;
  info.jobs = 2;
  sim::Loadout a;
  a.custom = true;
  a.name = "fire <b>";
  a.spells = {game::SpellType::FIREBALL, game::SpellType::METEOR};
  sim::Loadout b = a;
  b.name = "frost";
  b.character = game::CharacterType::ROGUE;
  info.loadouts = {a, b};
  return info;
}

// Returns an empty string when the file cannot be opened, so a missing file shows up in the
// caller's checks.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReportNumbers, BoxUsesInterpolatedQuartilesAndTukeyWhiskers) {
  // Sorted, the values are 1 to 7 and 30. The quartiles sit at positions 1.75 and 5.25 counted
  // from zero, giving 2.75 and 6.25. One and a half times their distance of 3.5 puts the upper
  // fence at 11.5, so the whisker stops at 7 and 30 is an outlier.
  const sim::BoxStats b = sim::Box({7, 1, 3, 2, 4, 5, 6, 30});
  EXPECT_DOUBLE_EQ(b.median, 4.5);
  EXPECT_DOUBLE_EQ(b.q1, 2.75);
  EXPECT_DOUBLE_EQ(b.q3, 6.25);
  EXPECT_DOUBLE_EQ(b.low, 1);
  EXPECT_DOUBLE_EQ(b.high, 7);
  EXPECT_EQ(b.outliers, std::vector<double>{30});
  const sim::BoxStats one = sim::Box({5});
  EXPECT_DOUBLE_EQ(one.q1, 5);
  EXPECT_DOUBLE_EQ(one.q3, 5);
}

TEST(ReportNumbers, NamesAreEscapedForHtmlAndCsv) {
  EXPECT_EQ(sim::HtmlEscape(R"(<a href="x">'&')"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;");
  EXPECT_EQ(sim::CsvField("plain"), "plain");
  // The comma forces quotes around the field, and each quote inside it is doubled.
  EXPECT_EQ(sim::CsvField(R"(a,"b")"), R"("a,""b""")");
  const std::string html = sim::RenderHtml(SmallBatch(), Info());
  EXPECT_EQ(html.find("fire <b>"), std::string::npos);
  // Without this check, a page that left the name out altogether would pass the one above.
  EXPECT_NE(html.find("fire &lt;b&gt;"), std::string::npos);
  // Self-contained: nothing fetched from elsewhere.
  for (const char* outside : {"src=", "href=", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST(ReportFiles, CsvHasAHeaderAndOneRowPerMatch) {
  const fs::path dir = fs::temp_directory_path() / ("arcane-sim-csv-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto batch = SmallBatch();
  sim::WriteCsv(dir / "results.csv", batch);
  std::istringstream lines(Read(dir / "results.csv"));
  std::vector<std::string> rows;
  for (std::string l; std::getline(lines, l);) rows.push_back(l);
  // Removed before the first assertion, so a failing check leaves no files behind.
  fs::remove_all(dir);
  ASSERT_EQ(rows.size(), batch.size() + 1);
  EXPECT_EQ(rows[0].rfind("loadout,character,run,seed,finished,completed,waves_cleared,", 0), 0u);
  // Run 2 of "fire <b>" cleared the level at 168 s; run 0 did not, so its time is empty.
  EXPECT_EQ(rows[5].rfind("fire <b>,WIZARD,2,102,1,1,4,168.000,169.000,0,74,12,", 0), 0u)
      << rows[5];
  EXPECT_EQ(rows[1].rfind("fire <b>,WIZARD,0,100,1,0,2,,90.000,1,60,6,", 0), 0u) << rows[1];
}

// Pixels close to `rgb` in an RGBA image.
int CountColour(const unsigned char* px, int w, int h, int r, int g, int b) {
  int n = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = px + 4 * i;
    // Each channel may differ by up to 7, and alpha is ignored. The bytes are promoted to int
    // before the subtraction, so a negative difference does not wrap.
    if (std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8) ++n;
  }
  return n;
}

// A batch too large to keep: the report's sample holds at most its cap per loadout, picks the
// same matches for the same seed, and keeps every match of a small loadout.
TEST(ReportNumbers, TheSampleIsBoundedEvenAndRepeatable) {
  const auto fill = [](std::uint64_t seed) {
    sim::ReportSample sample(seed, 50);
    for (int run = 0; run < 5000; ++run) {
      sim::MatchResult r;
      r.loadout = "big";
      r.run = run;
      sample.Add(r);
      if (run < 20) {
        r.loadout = "small";
        sample.Add(r);
      }
    }
    return sample;
  };
  const sim::ReportSample a = fill(3);
  EXPECT_TRUE(a.sampled());
  EXPECT_EQ(a.seen(), 5020);
  const std::vector<sim::MatchResult> kept = a.Results();
  ASSERT_EQ(kept.size(), 70u);
  int late = 0;
  std::vector<int> runs;
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(kept[i].loadout, "big");
    if (i > 0) {
      EXPECT_LT(kept[i - 1].run, kept[i].run);
    }
    late += kept[i].run >= 2500 ? 1 : 0;
    runs.push_back(kept[i].run);
  }
  // Not just the first matches: about half come from the second half of the batch.
  EXPECT_GT(late, 10);
  EXPECT_LT(late, 40);
  for (std::size_t i = 50; i < 70; ++i) EXPECT_EQ(kept[i].run, static_cast<int>(i - 50));
  const std::vector<sim::MatchResult> second = fill(3).Results();
  std::vector<int> again;
  for (std::size_t i = 0; i < 50; ++i) again.push_back(second[i].run);
  EXPECT_EQ(again, runs);
  EXPECT_FALSE(sim::ReportSample(3).sampled());
}

TEST(ReportInBrowser, HeadlessChromiumDrawsTheHistogramsAndBoxPlots) {
  const fs::path chromium = "/usr/bin/chromium";
  ASSERT_TRUE(fs::exists(chromium)) << "chromium is missing: scripts/install-deps.sh installs it";
  const fs::path dir =
      fs::temp_directory_path() / ("arcane-sim-report-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "profile");
  // Removed however the test ends, a failed assertion included.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  sim::WriteHtml(dir / "report.html", SmallBatch(), Info());

  std::vector<std::string> argv = {chromium.string(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + (dir / "profile").string(),
                                   "--window-size=1200,1600",
                                   "--screenshot=" + (dir / "shot.png").string(),
                                   "file://" + (dir / "report.html").string()};
  // The browser's sandbox refuses to start as root; anyone else keeps it.
  if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
  // A browser's start takes over a minute now and then on a loaded machine; the limit only
  // bounds a hang.
  const auto run =
      testing_support::RunProcess(argv, std::chrono::seconds(240), {"HOME=" + dir.string()});
  ASSERT_FALSE(run.timedOut) << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;

  int w = 0, h = 0, channels = 0;
  unsigned char* px = stbi_load((dir / "shot.png").c_str(), &w, &h, &channels, 4);
  ASSERT_NE(px, nullptr) << "no screenshot: " << run.output;
  // The histogram bars and the box plots' boxes, in their own colours.
  const int bars = CountColour(px, w, h, 0x2f, 0x6f, 0xd6);
  const int boxes = CountColour(px, w, h, 0xf2, 0xa3, 0x3a);
  stbi_image_free(px);
  fs::remove_all(dir);
  EXPECT_GT(bars, 2000) << "histogram bars";
  EXPECT_GT(boxes, 1000) << "box plots";
}

}  // namespace
