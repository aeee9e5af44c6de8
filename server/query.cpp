/*
 * Turns a raw request target into decoded parameters and checks client text before it is used.
 * SplitTarget cuts off the query, ParseQuery splits that into pieces, and PercentDecode decodes
 * each key and value, passing the result through IsValidUtf8. Functions share no state; failure
 * comes back as an empty optional, a zero length or QueryResult::error.
 */
#include "server/query.h"

#include "server/log.h"

#include <charconv>

namespace server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The pointer refers into params, so it is invalid once params grows or the result is destroyed.
const std::string* QueryResult::Find(std::string_view key) const {
  for (const QueryParam& p : params) {
    if (p.key == key) return &p.value;
  }
  return nullptr;
}

// Both views borrow the target's characters and must not outlive them.
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses
      // it.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked after decoding because one character may span several escapes, as in "%C3%A9".
  if (!IsValidUtf8(out)) return std::nullopt;
  return out;
}

// On an error, parameters read earlier stay in params, so callers must test ok() first.
QueryResult ParseQuery(std::string_view query) {
  QueryResult result;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    const std::string_view rawKey = piece.substr(0, eq);
    const std::string_view rawValue =
        eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    std::optional<std::string> key = PercentDecode(rawKey);
    if (!key) {
      result.error = "malformed percent-encoding or UTF-8 in a query key";
      return result;
    }
    std::optional<std::string> value = PercentDecode(rawValue);
    if (!value) {
      result.error = "malformed percent-encoding or UTF-8 in query value '" + Printable(*key) + "'";
      return result;
    }
    // Decoded keys are compared, so "a=1&%61=2" counts as a repeat.
    if (result.Find(*key) != nullptr) {
      result.error = "query parameter '" + Printable(*key) + "' is given more than once";
      return result;
    }
    result.params.push_back({std::move(*key), std::move(*value)});
  }
  return result;
}

size_t Utf8Sequence(std::string_view s, size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point allowed per length, indexed by len; C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsValidUtf8(std::string_view text) {
  std::uint32_t cp;
  for (size_t i = 0; i < text.size();) {
    const size_t len = Utf8Sequence(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // from_chars stops at the first non-digit, so the ptr test is what refuses "12x".
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return value;
}

}  // namespace server
