/*
 * Keeps a frame's headers as an ordered list with one entry per key, found by linear scan. The
 * constructor folds repeated keys first, then measures the body and writes the length through Set,
 * so a length among the given headers is overwritten. The length is taken once, so the body has to
 * be final by then.
 */
#include "game/net/stomp_message.h"

#include <cstdint>
#include <cstring>

namespace game {

StompMessage::StompMessage(std::string command, std::string body, Headers headers)
    : Command(std::move(command)), Body(std::move(body)), mHeaders(std::move(headers)) {
  // A repeated key keeps its first place and its last value.
  for (std::size_t i = 1; i < mHeaders.size();) {
    std::size_t j = 0;
    while (j < i && mHeaders[j].first != mHeaders[i].first) ++j;
    // With a:1, b:2, a:3 the result is a:3, b:2. After the erase the next header has moved into
    // place i, so i stays.
    if (j < i) {
      mHeaders[j].second = std::move(mHeaders[i].second);
      mHeaders.erase(mHeaders.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  Set("content-length", std::to_string(Utf16Length(Body)));
}

const std::string& StompMessage::operator[](std::string_view key) const {
  // Static, so the reference returned for a missing key outlives the call.
  static const std::string kEmpty;
  for (const auto& [k, v] : mHeaders) {
    if (k == key) return v;
  }
  return kEmpty;
}

void StompMessage::Set(std::string_view key, std::string value) {
  for (auto& [k, v] : mHeaders) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  mHeaders.emplace_back(std::string(key), std::move(value));
}

std::size_t StompMessage::Utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // ASCII runs, eight bytes at a time: one unit per byte.
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
    units += 8;
  }
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 0;
    // The length is checked before the continuation bytes are read, so the loop stays inside the
    // text.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    // Only the one bad byte is skipped; decoding resumes at the byte after it.
    if (!ok) {
      ++units;
      ++i;
      continue;
    }
    units += len == 4 ? 2 : 1;  // outside the basic plane a character takes a surrogate pair
    i += len;
  }
  return units;
}

}  // namespace game
