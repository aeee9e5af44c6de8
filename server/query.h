// Request-target helpers: splitting path and query, percent-decoding query values, and the
// validation every client-supplied text goes through before it is stored (UTF-8, integers).
// Pure functions; no allocation beyond the returned values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct QueryParam {
  std::string key;
  std::string value;
};

/// A parsed query, or the one-line reason it is malformed.
struct QueryResult {
  std::vector<QueryParam> params;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
  /// The value of `key`, or nothing when the query has no such key.
  const std::string* Find(std::string_view key) const;
};

/// Splits a request target at the first '?': {path, query without '?'}.
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target);

/// Decodes %XX escapes and '+' (as a space, the form encoding). Nothing on a malformed escape
/// ("%", "%4", "%G1") or when the result is not valid UTF-8.
std::optional<std::string> PercentDecode(std::string_view text);

/// Parses "a=1&b=x%20y". Empty pieces ("a=1&&b=2") are skipped; a piece without '=' is a key
/// with an empty value; a repeated key is an error, so "name=a&name=b" cannot smuggle a value.
QueryResult ParseQuery(std::string_view query);

/// Length of the well-formed UTF-8 sequence at `s[i]` (i < s.size()), its code point in `cp`;
/// 0 for an overlong, a surrogate, a value past U+10FFFF or a broken sequence.
size_t Utf8Sequence(std::string_view s, size_t i, std::uint32_t& cp);

/// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

/// A signed 64-bit decimal ("-12", "0"); nothing on empty text, junk or overflow.
std::optional<std::int64_t> ParseInt64(std::string_view text);

}  // namespace server
