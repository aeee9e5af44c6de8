// One STOMP frame: command, headers in insertion order, body. Every constructor ends by setting
// "content-length" to the body's length in UTF-16 code units, which is what the server counts.
// A plain value; not thread-safe to share while being changed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

class StompMessage {
 public:
  using Header = std::pair<std::string, std::string>;
  using Headers = std::vector<Header>;

  explicit StompMessage(std::string command) : StompMessage(std::move(command), std::string()) {}
  StompMessage(std::string command, std::string body)
      : StompMessage(std::move(command), std::move(body), Headers{}) {}
  /// Takes `headers` as the frame's headers (a repeated key keeps its first place, last value).
  StompMessage(std::string command, std::string body, Headers headers);

  std::string Command;
  std::string Body;

  /// The headers in insertion order; replacing a value keeps its place.
  const Headers& headers() const { return mHeaders; }
  /// The value of `key`, or the empty string when the frame has none.
  const std::string& operator[](std::string_view key) const;
  /// Adds `key` at the end, or replaces its value in place.
  void Set(std::string_view key, std::string value);

  /// Length of `text` (UTF-8) in UTF-16 code units; a malformed byte counts as one unit.
  static std::size_t Utf16Length(std::string_view text);

 private:
  Headers mHeaders;
};

}  // namespace game
