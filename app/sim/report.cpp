/*
 * Turns match results into CSV text and into an HTML page, each built as one string and then
 * handed to WriteWholeFile. For the page, the results are grouped by loadout; tables reduce a
 * group to means, medians and sums, and plots reduce it to counts or quartiles. The groups hold
 * pointers into the caller's result vector, so that vector must stay unchanged while the page is
 * built. ReportSample works ahead of this: fed one result at a time, it keeps a bounded number per
 * loadout, and ReportInfo::matchesPlayed then tells the page that its results are a sample.
 */
#include "app/sim/report.h"

#include "app/sim/output_file.h"
#include "app/sim/simulator.h"
#include "app/sim/state_hash.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

namespace sim {
namespace {

// [SECTION] helpers

constexpr game::SpellType kFirstSpell = game::SpellType::FIREBALL;
constexpr game::SpellType kLastSpell = game::SpellType::SHIELD;

// Relies on the enum's values running without gaps from kFirstSpell to kLastSpell. CsvHeader and
// CsvRow both walk this list, which keeps their spell columns in the same order; a spell with a
// value outside the two bounds gets no column and counts in no damage total.
std::vector<game::SpellType> AllSpells() {
  std::vector<game::SpellType> out;
  for (int v = static_cast<int>(kFirstSpell); v <= static_cast<int>(kLastSpell); ++v) {
    out.push_back(static_cast<game::SpellType>(v));
  }
  return out;
}

double Mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// `sorted` must be ascending and not empty, since size() - 1 would wrap around on an empty vector.
// For {10, 20, 30, 40} and q = 0.25, `at` is 0.75, so the result lies three quarters of the way
// from 10 to 20: 17.5.
double Quantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  // At q = 1, lo is already the last index, and the min keeps hi from going one past it.
  const auto hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

std::string Num(double v, int decimals = 1) {
  // SummaryRow passes NAN for figures that do not exist, such as the median clear time of a group
  // that cleared nothing.
  if (!std::isfinite(v)) return "-";
  return fmt::format("{:.{}f}", v, decimals);
}

/// The matches of one loadout, with what the report shows of them.
struct Group {
  std::string name;
  std::string character;
  std::string spells;
  // Borrowed from the result vector the report was given; they dangle if that vector is resized or
  // destroyed.
  std::vector<const MatchResult*> matches;

  std::vector<double> Values(double (*get)(const MatchResult&)) const {
    std::vector<double> v;
    for (const MatchResult* m : matches) v.push_back(get(*m));
    return v;
  }
  // Uncompleted matches are left out, so the list can be shorter than `matches` or empty. Callers
  // must handle the empty case before asking for a quantile: SummaryRow falls back to NAN and
  // BoxPlots writes "none".
  std::vector<double> ClearTimes() const {
    std::vector<double> v;
    for (const MatchResult* m : matches) {
      if (m->completed) v.push_back(m->timeToClear);
    }
    return v;
  }
  long long SpellDamage(game::SpellType s) const {
    long long sum = 0;
    for (const MatchResult* m : matches) {
      // A match without an entry for the spell adds nothing to the sum.
      if (auto it = m->spells.find(s); it != m->spells.end()) sum += it->second.damage;
    }
    return sum;
  }
  long long SpellKills(game::SpellType s) const {
    long long sum = 0;
    for (const MatchResult* m : matches) {
      if (auto it = m->spells.find(s); it != m->spells.end()) sum += it->second.kills;
    }
    return sum;
  }
};

// Groups come first from info.loadouts, so they keep that order and a loadout without matches
// still gets its row and section. Results are then matched by name; a name not listed there gets a
// new group at the end, with its character taken from the first such result and no spells shown.
std::vector<Group> GroupByLoadout(const std::vector<MatchResult>& results, const ReportInfo& info) {
  std::vector<Group> groups;
  for (const Loadout& l : info.loadouts) {
    std::string spells;
    for (game::SpellType s : l.spells)
      spells += (spells.empty() ? "" : ", ") + std::string(game::ToString(s));
    groups.push_back({l.name,
                      std::string(game::ToString(l.character)),
                      l.custom ? spells : "the game's defaults",
                      {}});
  }
  for (const MatchResult& r : results) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const Group& g) { return g.name == r.loadout; });
    if (it == groups.end()) {
      groups.push_back({r.loadout, std::string(game::ToString(r.character)), "", {}});
      // push_back may have moved the groups, so the iterator is taken afresh.
      it = std::prev(groups.end());
    }
    it->matches.push_back(&r);
  }
  return groups;
}

// [SECTION] SVG plots

constexpr const char* kBarColour = "#2f6fd6";
constexpr const char* kBoxColour = "#f2a33a";

/// A histogram of integer outcomes from 0 to the largest seen.
std::string Histogram(const std::vector<int>& values, const std::string& title,
                      const std::string& xLabel) {
  // There is one bin per integer from 0 to `top`, including those with no match: {0, 2, 2, 3}
  // gives the counts {1, 0, 2, 1}. Negative values are not counted, and an empty list leaves a
  // single empty bin at 0.
  const int top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  std::vector<int> counts(static_cast<std::size_t>(std::max(top, 0) + 1), 0);
  for (int v : values) {
    if (v >= 0) ++counts[static_cast<std::size_t>(v)];
  }
  // At least 1, because bar heights are divided by it and an empty histogram has only zero counts.
  const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
  const double w = 360, h = 200, left = 40, bottom = 30, top_ = 24;
  const double plotW = w - left - 10, plotH = h - bottom - top_;
  const double slot = plotW / static_cast<double>(counts.size());
  std::string svg = fmt::format(
      R"(<svg class="plot histogram" xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}" role="img"><title>{}</title>)",
      w, h, w, h, HtmlEscape(title));
  svg += fmt::format(R"(<text x="{}" y="16" class="t">{}</text>)", left, HtmlEscape(title));
  svg += fmt::format(R"(<line x1="{0}" y1="{1}" x2="{2}" y2="{1}" class="axis"/>)", left,
                     h - bottom, w - 10);
  svg += fmt::format(R"(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" class="axis"/>)", left, top_,
                     h - bottom);
  svg += fmt::format(R"(<text x="{}" y="{}" class="l" text-anchor="end">{}</text>)", left - 4,
                     top_ + 4, most);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The plot area is 200 - 30 - 24 = 146 high, so a count of 1 beside a highest count of 2 gives
    // a bar of 73. SVG's y grows downwards, which is why the bar's top is the axis position minus
    // its height.
    const double bh = plotH * counts[i] / most;
    // The bar takes the middle 80% of its slot, with 10% free on either side; the label below is
    // centred at x plus half the bar's width.
    const double x = left + slot * static_cast<double>(i) + slot * 0.1;
    svg += fmt::format(
        R"(<rect class="bar" x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="{}"><title>{}: {}</title></rect>)",
        x, h - bottom - bh, slot * 0.8, bh, kBarColour, i, counts[i]);
    svg += fmt::format(R"(<text x="{:.1f}" y="{}" class="l" text-anchor="middle">{}</text>)",
                       x + slot * 0.4, h - bottom + 14, i);
  }
  svg += fmt::format(R"(<text x="{}" y="{}" class="l" text-anchor="middle">{}</text>)",
                     left + plotW / 2, h - 2, HtmlEscape(xLabel));
  return svg + "</svg>";
}

/// Box plots side by side, one per group, on a shared axis.
std::string BoxPlots(const std::vector<std::pair<std::string, std::vector<double>>>& series,
                     const std::string& title) {
  double lo = 0, hi = 1;
  bool any = false;
  for (const auto& [name, v] : series) {
    for (double x : v) {
      // The first value replaces both starting limits, so the axis fits the data and does not have
      // to include 0.
      lo = any ? std::min(lo, x) : x;
      hi = any ? std::max(hi, x) : x;
      any = true;
    }
  }
  // y() divides by hi - lo, so equal values need an artificial range: if all are 7, the axis runs
  // from 7 to 8. Without any values it runs from 0 to 1.
  if (!any || hi - lo < 1e-9) hi = lo + 1;
  const double slotW = 90, left = 50, bottom = 40, top_ = 24, h = 240;
  // Wide enough for the title even with one box.
  const double w = std::max(
      260.0, left + 10 + slotW * static_cast<double>(std::max<std::size_t>(series.size(), 1)));
  const double plotH = h - bottom - top_;
  // Maps a value to a height in the picture, upside down because SVG's y grows downwards. With
  // these sizes lo lands at 200, on the bottom edge, and hi at 24, on the top edge.
  auto y = [&](double v) { return h - bottom - plotH * (v - lo) / (hi - lo); };
  std::string svg = fmt::format(
      R"(<svg class="plot boxplot" xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}" role="img"><title>{}</title>)",
      w, h, w, h, HtmlEscape(title));
  svg += fmt::format(R"(<text x="{}" y="16" class="t">{}</text>)", left, HtmlEscape(title));
  svg += fmt::format(R"(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" class="axis"/>)", left, top_,
                     h - bottom);
  // Five marks at the quarters of the range. A range below 10 gets a decimal because whole numbers
  // would make neighbours look alike: 0 to 2 is marked 0.0, 0.5, 1.0, 1.5 and 2.0.
  for (int i = 0; i <= 4; ++i) {
    const double v = lo + (hi - lo) * i / 4;
    svg += fmt::format(R"(<text x="{}" y="{:.1f}" class="l" text-anchor="end">{}</text>)", left - 4,
                       y(v) + 4, Num(v, hi - lo < 10 ? 1 : 0));
    svg += fmt::format(R"(<line x1="{}" y1="{:.1f}" x2="{}" y2="{:.1f}" class="grid"/>)", left,
                       y(v), w - 10, y(v));
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto& [name, values] = series[i];
    const double cx = left + slotW * (static_cast<double>(i) + 0.5);
    svg += fmt::format(R"(<text x="{:.1f}" y="{}" class="l" text-anchor="middle">{}</text>)", cx,
                       h - bottom + 14, HtmlEscape(name));
    // Box must not be given an empty list. The name is already drawn and the slot stays reserved,
    // so the other boxes keep their places.
    if (values.empty()) {
      svg +=
          fmt::format(R"(<text x="{:.1f}" y="{:.1f}" class="l" text-anchor="middle">none</text>)",
                      cx, h - bottom - plotH / 2);
      continue;
    }
    const BoxStats b = Box(values);
    const double bw = slotW * 0.5;
    svg += fmt::format(
        R"(<line x1="{0:.1f}" y1="{1:.1f}" x2="{0:.1f}" y2="{2:.1f}" class="whisker"/>)", cx,
        y(b.high), y(b.q3));
    svg += fmt::format(
        R"(<line x1="{0:.1f}" y1="{1:.1f}" x2="{0:.1f}" y2="{2:.1f}" class="whisker"/>)", cx,
        y(b.q1), y(b.low));
    // The short caps at both whisker ends, half as wide as the box.
    for (double end : {b.low, b.high}) {
      svg +=
          fmt::format(R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" class="whisker"/>)",
                      cx - bw / 4, y(end), cx + bw / 4, y(end));
    }
    // y(q1) is the larger coordinate, so the difference is the box's height. It is kept at 1 or
    // more so that a box whose quartiles coincide can still be seen.
    svg += fmt::format(
        R"(<rect class="box" x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="{}"><title>{}: median {}, quartiles {} to {}</title></rect>)",
        cx - bw / 2, y(b.q3), bw, std::max(1.0, y(b.q1) - y(b.q3)), kBoxColour, HtmlEscape(name),
        Num(b.median), Num(b.q1), Num(b.q3));
    svg += fmt::format(R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" class="median"/>)",
                       cx - bw / 2, y(b.median), cx + bw / 2, y(b.median));
    for (double o : b.outliers) {
      svg += fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="2" class="outlier"/>)", cx, y(o));
    }
  }
  return svg + "</svg>";
}

// [SECTION] tables

/// A cell sorted by `sortKey` (numbers sort as numbers).
std::string Cell(const std::string& shown, double sortKey) {
  // The page's script reads data-v as a number. NaN or infinity would not sort properly there, so
  // -1e300 takes its place and rows without a figure sort below the real ones. `shown` is inserted
  // unescaped, which suits the formatted numbers passed here.
  return fmt::format(R"(<td data-v="{}">{}</td>)", std::isfinite(sortKey) ? sortKey : -1e300,
                     shown);
}
// Without a data-v the script compares the cell's text instead.
std::string Cell(const std::string& text) { return "<td>" + HtmlEscape(text) + "</td>"; }

std::string Header(const std::vector<std::string>& names) {
  std::string out = "<thead><tr>";
  for (const std::string& n : names) out += "<th>" + HtmlEscape(n) + "</th>";
  return out + "</tr></thead>";
}

// The class names here must match those written by the plot and table functions, and th.asc and
// th.desc those set by kScript. In a raw string the backslashes reach the browser unchanged, where
// CSS reads them as character escapes for the sort arrows.
constexpr const char* kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#1d2330;background:#fff}
h1{font-size:22px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 8px}h3{font-size:15px;margin:16px 0 6px}
.meta{color:#5a6272;margin:0 0 16px}
table.sortable{border-collapse:collapse;margin:8px 0}
table.sortable th,table.sortable td{border:1px solid #d5d9e0;padding:3px 8px;text-align:right}
table.sortable td:first-child,table.sortable th:first-child{text-align:left}
table.sortable th{background:#eef1f6;cursor:pointer;user-select:none}
table.sortable th.asc::after{content:" \25B2"}table.sortable th.desc::after{content:" \25BC"}
.plots{display:flex;flex-wrap:wrap;gap:16px}
svg.plot{background:#fafbfd;border:1px solid #e3e6ec}
svg .t{font-size:13px;font-weight:600;fill:#1d2330}svg .l{font-size:11px;fill:#394150}
svg .axis{stroke:#394150;stroke-width:1}svg .grid{stroke:#e3e6ec;stroke-width:1}
svg .whisker{stroke:#394150;stroke-width:1.5}svg .median{stroke:#1d2330;stroke-width:2.5}
svg .box{stroke:#394150;stroke-width:1}svg .outlier{fill:none;stroke:#394150}
)";

// Sorts a table by the clicked column: numbers by their data-v, anything else as text.
constexpr const char* kScript = R"(
document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (th, col) {
    th.addEventListener('click', function () {
      var asc = !th.classList.contains('asc');
      table.querySelectorAll('th').forEach(function (o) { o.classList.remove('asc', 'desc'); });
      th.classList.add(asc ? 'asc' : 'desc');
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var x = a.cells[col], y = b.cells[col];
        var nx = parseFloat(x.dataset.v), ny = parseFloat(y.dataset.v);
        var d = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.textContent.localeCompare(y.textContent);
        return asc ? d : -d;
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
});
)";

// These share the signature that Group::Values takes as a function pointer, so one loop serves
// them all.
double Waves(const MatchResult& m) { return m.wavesCleared; }
double Deaths(const MatchResult& m) { return m.deaths; }
double Gold(const MatchResult& m) { return m.gold; }
double Kills(const MatchResult& m) { return m.kills; }
// 1 or 0, so that the mean over a group is the cleared fraction: 3 of 4 matches give 0.75, shown
// as 75.0%.
double Cleared(const MatchResult& m) { return m.completed ? 1 : 0; }

// Serves both summary tables: loadout rows pass character and spells in `middle`, character rows
// pass nothing. The cells after `middle` must stay in the order of `columns` in RenderHtml, or
// figures end up under the wrong headings.
std::string SummaryRow(const std::string& first, const std::vector<std::string>& middle,
                       const std::vector<const MatchResult*>& matches) {
  // A throwaway group, made to reuse its sums and value lists; it copies the pointers, not the
  // matches.
  Group g{first, "", "", matches};
  const double n = static_cast<double>(matches.size());
  const std::vector<double> clear = g.ClearTimes();
  std::vector<double> sortedClear = clear;
  std::sort(sortedClear.begin(), sortedClear.end());
  // NAN when no match was cleared: Quantile needs at least one value, and Num and Cell turn NAN
  // into "-" and the lowest sort key.
  const double median = sortedClear.empty() ? NAN : Quantile(sortedClear, 0.5);
  long long damage = 0;
  for (game::SpellType s : AllSpells()) damage += g.SpellDamage(s);
  std::string row = "<tr>" + Cell(first);
  for (const std::string& m : middle) row += Cell(m);
  row += Cell(fmt::format("{}", matches.size()), n);
  const double clearedPct = n > 0 ? 100 * Mean(g.Values(Cleared)) : NAN;
  row += Cell(Num(clearedPct) + "%", clearedPct);
  row += Cell(Num(Mean(g.Values(Waves)), 2), Mean(g.Values(Waves)));
  row += Cell(Num(median), median);
  row += Cell(Num(Mean(g.Values(Deaths)), 2), Mean(g.Values(Deaths)));
  row += Cell(Num(Mean(g.Values(Gold))), Mean(g.Values(Gold)));
  row += Cell(Num(Mean(g.Values(Kills))), Mean(g.Values(Kills)));
  const double dmg = n > 0 ? static_cast<double>(damage) / n : NAN;
  row += Cell(Num(dmg), dmg);
  return row + "</tr>";
}

}  // namespace

// [SECTION] public

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped in turn, as
  // could happen with one replacement after another over the whole text.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text without special characters is returned as it is. Otherwise it is wrapped in quotes and
// inner quotes are doubled: say "hi", bob becomes "say ""hi"", bob".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Takes a copy, so sorting leaves the caller's order alone. For {1, 2, 3, 4, 100} the quartiles
// are 2, 3 and 4 and reach is 3, so values from -1 to 7 count as near: the whiskers end at 1 and
// 4, and 100 is an outlier, though still the max.
BoxStats Box(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  BoxStats b;
  b.min = values.front();
  b.max = values.back();
  b.q1 = Quantile(values, 0.25);
  b.median = Quantile(values, 0.5);
  b.q3 = Quantile(values, 0.75);
  const double reach = 1.5 * (b.q3 - b.q1);
  // The whiskers start at the box edges and can only move outwards. Interpolated quartiles may lie
  // beyond the near values: {1, 2, 3, 100} has q3 = 27.25 and 100 as an outlier, and a whisker
  // ending at 3 would fall inside the box.
  b.low = b.q1;
  b.high = b.q3;
  for (double v : values) {
    if (v >= b.q1 - reach && v <= b.q3 + reach) {
      b.low = std::min(b.low, v);
      b.high = std::max(b.high, v);
    } else {
      b.outliers.push_back(v);
    }
  }
  return b;
}

// The names must stay in step with CsvRow: the same 14 fixed columns, then damage and kills for
// each spell of AllSpells.
std::string CsvHeader() {
  std::string out =
      "loadout,character,run,seed,finished,completed,waves_cleared,time_to_clear_s,"
      "time_played_s,deaths,gold,kills,frames,state_hash";
  for (game::SpellType s : AllSpells()) {
    const std::string name(game::ToString(s));
    out += ",damage_" + name + ",kills_" + name;
  }
  return out + "\n";
}

std::string CsvRow(const MatchResult& r) {
  // time_to_clear_s stays empty for a match that was not completed, so that it cannot be mistaken
  // for a measured time; time_played_s is always filled in.
  std::string out = fmt::format(
      "{},{},{},{},{},{},{},{},{:.3f},{},{},{},{},{}", CsvField(r.loadout),
      game::ToString(r.character), r.run, r.seed, r.finished ? 1 : 0, r.completed ? 1 : 0,
      r.wavesCleared, r.completed ? fmt::format("{:.3f}", r.timeToClear) : std::string(),
      r.timePlayed, r.deaths, r.gold, r.kills, r.frames, FormatHash(r.hash));
  for (game::SpellType s : AllSpells()) {
    const auto it = r.spells.find(s);
    // A default record stands in for a spell the match has no entry for, which keeps the number of
    // columns the same in every row.
    const game::SpellRecord rec = it != r.spells.end() ? it->second : game::SpellRecord{};
    out += fmt::format(",{},{}", rec.damage, rec.kills);
  }
  return out + "\n";
}

void WriteCsv(const std::filesystem::path& path, const std::vector<MatchResult>& results) {
  // The text is built in full before the file is opened.
  std::string out = CsvHeader();
  for (const MatchResult& r : results) out += CsvRow(r);
  WriteWholeFile(path, out);
}

std::string RenderHtml(const std::vector<MatchResult>& results, const ReportInfo& info) {
  const std::vector<Group> groups = GroupByLoadout(results, info);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  html += "<title>Arcane Arena balance report: " + HtmlEscape(info.level) + "</title>";
  html += std::string("<style>") + kStyle + "</style></head><body>\n";
  html += "<h1>Balance report: " + HtmlEscape(info.level) + "</h1>\n";
  // A negative matchesPlayed means that `results` holds every match, and its size is then the
  // count shown. Otherwise the given count is shown along with a note on the sample: with 50000
  // played and 6000 results, the page speaks of 50000 matches and a sample of 6000 of them.
  const bool sampled = info.matchesPlayed >= 0;
  html += fmt::format(
      "<p class=\"meta\">{} matches ({} per loadout), base seed {}, {} workers, {} s of wall "
      "time{}{}.</p>\n",
      sampled ? info.matchesPlayed : static_cast<long long>(results.size()), info.runsPerLoadout,
      info.seed, info.jobs, Num(info.wallSeconds),
      info.interrupted ? "; <strong>stopped early</strong>: only finished matches are shown" : "",
      sampled ? fmt::format("; tables and plots show an even sample of {} of them (up to {} per "
                            "loadout), results.csv every one",
                            results.size(), ReportSample::kPerLoadout)
              : std::string());

  html += "<h2>Loadouts</h2>\n<table class=\"sortable\" id=\"loadouts\">";
  // Shared by both summary tables and in the order in which SummaryRow writes its cells. The
  // script sorts by column position, so headings and cells must also agree in number.
  const std::vector<std::string> columns = {
      "Matches", "Cleared", "Waves cleared", "Time to clear (median s)",
      "Deaths",  "Gold",    "Kills",         "Damage"};
  std::vector<std::string> head = {"Loadout", "Character", "Spells"};
  head.insert(head.end(), columns.begin(), columns.end());
  html += Header(head) + "<tbody>";
  for (const Group& g : groups) html += SummaryRow(g.name, {g.character, g.spells}, g.matches);
  html +=
      "</tbody></table>\n<p class=\"meta\">Means per match unless marked; click a column to "
      "sort.</p>\n";

  html += "<h2>Characters</h2>\n<table class=\"sortable\" id=\"characters\">";
  std::vector<std::string> charHead = {"Character"};
  charHead.insert(charHead.end(), columns.begin(), columns.end());
  html += Header(charHead) + "<tbody>";
  // Gathers matches across loadouts. The map puts characters in name order, and one without
  // results gets no row, unlike a listed loadout without matches.
  std::map<std::string, std::vector<const MatchResult*>> byCharacter;
  for (const MatchResult& r : results) {
    byCharacter[std::string(game::ToString(r.character))].push_back(&r);
  }
  for (const auto& [name, matches] : byCharacter) html += SummaryRow(name, {}, matches);
  html += "</tbody></table>\n";

  html += "<h2>Across loadouts</h2>\n<div class=\"plots\">";
  // Builds one named list per group, keeping empty ones, so the four plots show the loadouts in
  // the same order and positions. `get` is a generic parameter, so each lambda below can be passed
  // directly.
  auto series = [&](auto get) {
    std::vector<std::pair<std::string, std::vector<double>>> s;
    for (const Group& g : groups) s.emplace_back(g.name, get(g));
    return s;
  };
  html += BoxPlots(series([](const Group& g) { return g.ClearTimes(); }),
                   "Time to clear (s, cleared matches)");
  html += BoxPlots(series([](const Group& g) { return g.Values(Gold); }), "Gold earned");
  html += BoxPlots(series([](const Group& g) { return g.Values(Kills); }), "Kills");
  html += BoxPlots(series([](const Group& g) { return g.Values(Deaths); }), "Deaths");
  html += "</div>\n";

  for (const Group& g : groups) {
    html += "<h2>" + HtmlEscape(g.name) + " <small>(" + HtmlEscape(g.character) + "; " +
            HtmlEscape(g.spells) + ")</small></h2>\n<div class=\"plots\">";
    std::vector<int> waves;
    for (const MatchResult* m : g.matches) waves.push_back(m->wavesCleared);
    html += Histogram(waves, "Waves cleared (" + HtmlEscape(g.name) + ")", "waves cleared");
    html += "</div>\n<h3>Per spell</h3>\n<table class=\"sortable\">";
    html += Header({"Spell", "Damage per match", "Kills per match", "Share of damage"}) + "<tbody>";
    long long total = 0;
    for (game::SpellType s : AllSpells()) total += g.SpellDamage(s);
    // Used only as a divisor, so 1 can stand in when there are no matches; the sums are then 0 and
    // the loop below skips every spell.
    const double n = std::max<double>(1, static_cast<double>(g.matches.size()));
    for (game::SpellType s : AllSpells()) {
      const long long dmg = g.SpellDamage(s);
      const long long kills = g.SpellKills(s);
      // Spells that did neither damage nor kills are left out of the table.
      if (dmg == 0 && kills == 0) continue;
      // 300 of 1200 damage is shown as 25.0%. The check covers a group with kills but no damage,
      // where the total would be 0.
      const double share =
          total > 0 ? 100.0 * static_cast<double>(dmg) / static_cast<double>(total) : 0;
      html += "<tr>" + Cell(std::string(game::ToString(s))) +
              Cell(Num(static_cast<double>(dmg) / n), static_cast<double>(dmg) / n) +
              Cell(Num(static_cast<double>(kills) / n, 2), static_cast<double>(kills) / n) +
              Cell(Num(share) + "%", share) + "</tr>";
    }
    html += "</tbody></table>\n";
  }
  // The script looks up the tables as soon as it runs, so it has to come after them in the page.
  html += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return html;
}

// At least one result is kept per loadout, even if 0 or less is asked for.
ReportSample::ReportSample(std::uint64_t seed, int perLoadout)
    : mSeed(seed), mPerLoadout(std::max(1, perLoadout)) {}

// True once some loadout has seen more results than it keeps. Having seen exactly perLoadout is
// not enough, since nothing has been dropped by then.
bool ReportSample::sampled() const {
  return std::any_of(mByLoadout.begin(), mByLoadout.end(), [](const Kept& k) {
    return k.seen > static_cast<long long>(k.results.size());
  });
}

void ReportSample::Add(const MatchResult& result) {
  ++mSeen;
  // Each loadout has its own count and its own reservoir, so one with many matches does not crowd
  // out another.
  auto it = std::find_if(mByLoadout.begin(), mByLoadout.end(),
                         [&](const Kept& k) { return k.loadout == result.loadout; });
  if (it == mByLoadout.end()) {
    mByLoadout.push_back({result.loadout, 0, {}});
    it = std::prev(mByLoadout.end());
  }
  // The result's zero-based position within its loadout, not within the batch; the first
  // mPerLoadout results are kept without a draw.
  const long long index = it->seen++;
  if (index < mPerLoadout) {
    it->results.push_back(result);
    return;
  }
  // Reservoir sampling, its draws a function of the seed and the index: every match so far has
  // the same chance to be in the sample, and one batch always keeps the same ones.
  // (Runs per loadout are bounded well inside an int.)
  const std::uint64_t slot =
      DeriveSeed(mSeed, static_cast<int>(index)) % static_cast<std::uint64_t>(index + 1);
  // With 2000 kept, the result at index 3999 draws a slot from 0 to 3999: below 2000, a chance of
  // one half, it replaces the result held there, otherwise it is dropped.
  if (slot < static_cast<std::uint64_t>(mPerLoadout)) {
    it->results[static_cast<std::size_t>(slot)] = result;
  }
}

std::vector<MatchResult> ReportSample::Results() const {
  std::vector<MatchResult> out;
  for (const Kept& k : mByLoadout) {
    // Replacements leave the kept results out of run order. A copy is sorted because Add's slots
    // are positions in k.results, and reordering those would change which results later draws
    // replace.
    std::vector<MatchResult> sorted = k.results;
    std::sort(sorted.begin(), sorted.end(),
              [](const MatchResult& a, const MatchResult& b) { return a.run < b.run; });
    out.insert(out.end(), sorted.begin(), sorted.end());
  }
  return out;
}

void WriteHtml(const std::filesystem::path& path, const std::vector<MatchResult>& results,
               const ReportInfo& info) {
  // The page is rendered before WriteWholeFile opens anything, so an exception while rendering
  // leaves the folder untouched.
  WriteWholeFile(path, RenderHtml(results, info));
}

}  // namespace sim
