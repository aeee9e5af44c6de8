// Whole numbers given on the command line or read from a recording: plain decimal digits, the
// whole text, and refused when they do not fit (a stream or CLI parse would wrap "-1" round).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

/// `text` as a seed (0 to 2^64-1); nothing when it is not one.
inline std::optional<std::uint64_t> ParseSeed(std::string_view text) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return v;
}

/// What a refused seed's message says it must be.
inline constexpr std::string_view kSeedRange = "a whole number from 0 to 18446744073709551615";

}  // namespace sim
