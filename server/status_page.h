// The operator's status page served at "/": record counts per event type and per hour (a table
// and an inline SVG chart), live connection counts and the high-score table. Everything that
// came from clients is HTML-escaped, its controls and bidirectional overrides shown as '?'.
#pragma once

#include "server/store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct LiveStatus {
  std::int64_t startedMs = 0;
  std::int64_t nowMs = 0;
  int httpConnections = 0;
  int wsConnections = 0;
  size_t subscriptions = 0;
  std::uint64_t messagesPublished = 0;
  std::string database;
  bool durable = true;
  WriterCounters writer;
  std::string broker;  // the message fabric: "in-process" or the relay's broker and state
};

inline constexpr int kStatusHours = 24;

std::string RenderStatusPage(const StoreStats& stats, const std::vector<PlayerScore>& scores,
                             const LiveStatus& live);

/// Escapes & < > " ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace server
