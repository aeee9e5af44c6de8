/*
 * Renders a snapshot of store counts, high scores and live figures as one self-contained HTML
 * page. RenderStatusPage appends the sections in order to a single string, taking the writer's
 * table from WriterTable and the SVG bars from HourChart. It reads nothing but its arguments, so
 * the clock comes in as live.nowMs. Text from outside goes through ClientHtml before it reaches
 * the page; numbers and literals are written as they are.
 */
#include "server/status_page.h"

#include "server/log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace server {
namespace {

// Hours are cut, not rounded: 5400000 ms, half past one, gives "1970-01-01 01:00".
std::string UtcHour(std::int64_t ms) {
  const std::chrono::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
  return fmt::format("{:%Y-%m-%d %H}:00", std::chrono::floor<std::chrono::seconds>(t));
}

std::string UtcTime(std::int64_t ms) {
  const std::chrono::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
  // Floored to seconds first, because %S on a millisecond time would print a fraction.
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", std::chrono::floor<std::chrono::seconds>(t));
}

// A bar per hour of the last kStatusHours hours, empty hours included.
std::string HourChart(const std::vector<StoreStats::HourCount>& byHour, std::int64_t nowMs) {
  // Pixels. With 24 hours the drawing is 24 * 28 + 4 = 676 wide and 16 + 160 + 36 = 212 high; the
  // bottom band holds the hour labels and the caption.
  constexpr int kBarWidth = 24, kGap = 4, kHeight = 160, kTop = 16, kBottom = 36;
  const std::int64_t lastHour = nowMs / 3600000;
  std::map<std::int64_t, std::int64_t> counts;
  // Keyed by whole hours since the epoch, so the loop below can look up each hour and find the
  // gaps.
  for (const auto& h : byHour) counts[h.hourStartMs / 3600000] = h.count;
  // Starts at 1 so that the bar height never divides by zero when there are no records.
  std::int64_t peak = 1;
  for (const auto& [h, n] : counts) peak = std::max(peak, n);
  const int width = kStatusHours * (kBarWidth + kGap) + kGap;
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" role=\"img\" "
      "aria-label=\"telemetry records per hour\">\n",
      width, kTop + kHeight + kBottom);
  svg += fmt::format("<line x1=\"0\" y1=\"{0}\" x2=\"{1}\" y2=\"{0}\" stroke=\"#888\"/>\n",
                     kTop + kHeight, width);
  for (int i = 0; i < kStatusHours; ++i) {
    // The first bar is 23 hours back and the last is the current, still filling hour.
    const std::int64_t hour = lastHour - (kStatusHours - 1) + i;
    const auto it = counts.find(hour);
    const std::int64_t n = it == counts.end() ? 0 : it->second;
    // Multiplied before dividing, as n / peak alone would be 0 for every bar below the peak. With
    // a peak of 40, a count of 10 gives 40 pixels. A count of 1 against a peak of 200 rounds down
    // to no bar, but its number is still drawn.
    const int h = static_cast<int>(n * kHeight / peak);
    const int x = kGap + i * (kBarWidth + kGap);
    svg += fmt::format(
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#4a7bd0\"><title>{}: {}"
        "</title></rect>\n",
        x, kTop + kHeight - h, kBarWidth, h, UtcHour(hour * 3600000), n);
    if (n > 0) {
      svg +=
          fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"9\" text-anchor=\"middle\">{}</text>\n",
                      x + kBarWidth / 2, kTop + kHeight - h - 3, n);
    }
    if (i % 3 == 0) {
      // The epoch began at midnight UTC, so the remainder by 24 is the hour of the day. Labelling
      // every third bar keeps the texts from crowding.
      svg += fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"10\">{:02}h</text>\n", x,
                         kTop + kHeight + 14, hour % 24);
    }
  }
  svg += fmt::format(
      "<text x=\"0\" y=\"{}\" font-size=\"10\">hours in UTC, newest right; peak {}"
      "</text>\n</svg>\n",
      kTop + kHeight + 30, peak);
  return svg;
}

}  // namespace

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again. Bytes outside the five characters pass unchanged, which leaves UTF-8 sequences whole.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
        out.push_back(c);
    }
  }
  return out;
}

namespace {

// Text from outside (clients' names and event types, the configured URLs) as page text:
// controls and bidirectional overrides shown as '?' as in the log, then HTML-escaped.
std::string ClientHtml(std::string_view text) {
  // Escaping comes last, so whatever markup characters Printable leaves in the text still become
  // entities. npos as the limit means the text is not to be cut.
  return HtmlEscape(Printable(text, std::string_view::npos));
}

// How the writer spends its time and how many writes share a commit; each row carries a
// data-key so tools (the load benchmark) can read the figures.
std::string WriterTable(const WriterCounters& w) {
  // Nothing is escaped here: pass only literals and formatted numbers, as the calls below do.
  const auto row = [](std::string_view key, std::string_view label, const std::string& value) {
    return fmt::format("<tr data-key=\"{}\"><th>{}</th><td class=\"n\">{}</td></tr>\n", key, label,
                       value);
  };
  // Shows "-" before the first commit or flush, where a mean does not exist; 7 writes in 2 commits
  // show as 3.5.
  const auto mean = [](std::uint64_t total, std::uint64_t n) {
    return n == 0 ? std::string("-") : fmt::format("{:.1f}", static_cast<double>(total) / n);
  };
  std::string t = "<h2>Writer</h2>\n<table>\n";
  t += row("available", "database reachable", w.available ? "yes" : "no");
  t += row("commits", "commits", std::to_string(w.commits));
  t += row("writes", "writes committed or failed", std::to_string(w.writes));
  t += row("failed", "writes failed", std::to_string(w.failed));
  t += row("refused", "writes refused unqueued", std::to_string(w.refused));
  t += row("queued", "writes waiting now", std::to_string(w.queued));
  t += row("mean-group", "writes per commit (mean)", mean(w.writes, w.commits));
  t += row("max-group", "writes per commit (most)", std::to_string(w.maxGroup));
  t += row("commit-us", "time per commit, us (mean)", mean(w.commitMicros, w.commits));
  t += row("answer-us", "time handing back a commit's answers, us (mean)",
           mean(w.answerMicros, w.commits));
  t += row("idle-ms", "time idle, ms", std::to_string(w.idleMicros / 1000));
  // These rows are left out until a flush has been counted, so a tool reading data-key values must
  // cope with their absence.
  if (w.flushes > 0) {
    t += row("flushes", "flushes after commits", std::to_string(w.flushes));
    t += row("mean-flush-group", "writes per flush (mean)", mean(w.flushedWrites, w.flushes));
    t += row("flush-us", "time per flush, us (mean)", mean(w.flushMicros, w.flushes));
  }
  t += "</table>\n<table>\n<tr><th>writes per commit</th><th>commits</th></tr>\n";
  // The same index picks the bucket's name and its count, so groups must hold at least kBuckets
  // entries in the order BucketName uses.
  for (int b = 0; b < WriterCounters::kBuckets; ++b) {
    const std::string name = WriterCounters::BucketName(b);
    t += fmt::format("<tr data-key=\"group-{}\"><td>{}</td><td class=\"n\">{}</td></tr>\n", name,
                     name, w.groups[b]);
  }
  return t + "</table>\n";
}

}  // namespace

// Expects its lists in display order: nothing is sorted here, and the caller's order is what the
// reader sees.
std::string RenderStatusPage(const StoreStats& stats, const std::vector<PlayerScore>& scores,
                             const LiveStatus& live) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>arcane-server status</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1.5em;color:#222}"
      "table{border-collapse:collapse;margin-bottom:1.5em}"
      "td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}"
      "td.n{text-align:right}h2{margin-top:1.2em}\n"
      "</style>\n</head>\n<body>\n<h1>arcane-server</h1>\n";
  page += fmt::format(
      "<p>Now {} &middot; up since {} &middot; database <code>{}</code> (synchronous={})</p>\n",
      UtcTime(live.nowMs), UtcTime(live.startedMs), ClientHtml(live.database),
      live.durable ? "FULL" : "NORMAL");
  page += fmt::format(
      "<table>\n<tr><th>telemetry records</th><td class=\"n\">{}</td></tr>\n"
      "<tr><th>players (devices)</th><td class=\"n\">{}</td></tr>\n"
      "<tr><th>console logs</th><td class=\"n\">{}</td></tr>\n"
      "<tr><th>heartbeats</th><td class=\"n\">{}</td></tr>\n"
      "<tr><th>name updates</th><td class=\"n\">{}</td></tr>\n"
      "<tr><th>open HTTP / WebSocket connections</th><td class=\"n\">{} / {}</td></tr>\n"
      "<tr><th>STOMP subscriptions / messages published</th><td class=\"n\">{} / {}</td></tr>\n"
      "</table>\n",
      stats.logInfo, stats.players, stats.consoleLog, stats.heartBeat, stats.nameUpdate,
      live.httpConnections, live.wsConnections, live.subscriptions, live.messagesPublished);

  page += WriterTable(live.writer);
  // An empty broker text drops the whole line.
  if (!live.broker.empty()) {
    page += fmt::format("<p>Message broker: {}</p>\n", ClientHtml(live.broker));
  }

  page += fmt::format("<h2>Records per hour (last {} hours)</h2>\n", kStatusHours);
  page += HourChart(stats.byHour, live.nowMs);
  page += "<table>\n<tr><th>hour (UTC)</th><th>records</th></tr>\n";
  // Lists just the hours present in byHour, whereas the chart above fills the gaps with zero.
  for (const auto& h : stats.byHour) {
    page += fmt::format("<tr><td>{}</td><td class=\"n\">{}</td></tr>\n", UtcHour(h.hourStartMs),
                        h.count);
  }
  page += "</table>\n";

  page +=
      "<h2>Records per event type</h2>\n<table>\n<tr><th>event type</th><th>records</th></tr>\n";
  for (const auto& t : stats.byType) {
    // Event types are chosen by clients, so they are escaped like the player names below.
    page += fmt::format("<tr><td>{}</td><td class=\"n\">{}</td></tr>\n", ClientHtml(t.eventType),
                        t.count);
  }
  page += "</table>\n";

  page +=
      "<h2>High scores</h2>\n<table>\n<tr><th>#</th><th>id</th><th>name</th><th>kills</th></tr>\n";
  for (size_t i = 0; i < scores.size(); ++i) {
    // The rank is simply the position in `scores`, so players with equal kills still get different
    // numbers.
    page += fmt::format(
        "<tr><td class=\"n\">{}</td><td class=\"n\">{}</td><td>{}</td>"
        "<td class=\"n\">{}</td></tr>\n",
        i + 1, scores[i].id, ClientHtml(scores[i].name), scores[i].playerKill);
  }
  page += "</table>\n</body>\n</html>\n";
  return page;
}

}  // namespace server
