// The simulator's outputs: results.csv (one row per match) and report.html, a single file with
// inline SVG plots (waves-cleared histograms, box plots of time to clear, gold, kills and deaths)
// and a sortable table per loadout and character. The page loads nothing from outside itself.
#pragma once

#include "app/sim/loadout.h"
#include "app/sim/match.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct ReportInfo {
  std::string level = "Lava";
  std::uint64_t seed = 0;
  int runsPerLoadout = 0;
  int jobs = 0;
  double wallSeconds = 0;
  bool interrupted = false;
  std::vector<Loadout> loadouts;
  /// Matches played, when the results given are a sample of them (negative: they are all).
  long long matchesPlayed = -1;
};

/// An even, seeded sample of at most `perLoadout` results of each loadout, for the report of a
/// batch too large to keep whole (results.csv holds every match).
class ReportSample {
 public:
  static constexpr int kPerLoadout = 2000;
  explicit ReportSample(std::uint64_t seed, int perLoadout = kPerLoadout);
  void Add(const MatchResult& result);
  /// The kept results, by loadout in the order first seen, then by run.
  std::vector<MatchResult> Results() const;
  long long seen() const { return mSeen; }
  bool sampled() const;

 private:
  struct Kept {
    std::string loadout;
    long long seen = 0;
    std::vector<MatchResult> results;
  };
  std::uint64_t mSeed;
  int mPerLoadout;
  long long mSeen = 0;
  std::vector<Kept> mByLoadout;
};

/// `text` with &, <, >, " and ' as entities, safe inside HTML text and quoted attributes.
std::string HtmlEscape(const std::string& text);
/// `text` as one CSV field: quoted (with doubled quotes) when it holds a comma, quote or newline.
std::string CsvField(const std::string& text);

struct BoxStats {
  double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
  /// Ends of the whiskers: the farthest values within 1.5 IQR of the box.
  double low = 0, high = 0;
  std::vector<double> outliers;
};
/// Quartiles by linear interpolation; `values` need not be sorted and must not be empty.
BoxStats Box(std::vector<double> values);

/// results.csv's first line, and one match's line.
std::string CsvHeader();
std::string CsvRow(const MatchResult& result);

/// Write to a temporary name and rename into place; throw std::runtime_error naming the path
/// and the system's reason when it cannot be written.
void WriteCsv(const std::filesystem::path& path, const std::vector<MatchResult>& results);
void WriteHtml(const std::filesystem::path& path, const std::vector<MatchResult>& results,
               const ReportInfo& info);
/// The page itself.
std::string RenderHtml(const std::vector<MatchResult>& results, const ReportInfo& info);

}  // namespace sim
