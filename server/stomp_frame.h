// STOMP 1.2 frames as the server reads and writes them. The reader accepts standard clients and
// the game's own dialect alike: LF or CR LF line ends, header keys and values trimmed of spaces
// and tabs, "content-length" counted in octets (standard) or in UTF-16 characters (the game),
// an empty "host", and several frames or heart-beat line ends in one WebSocket message.
// Malformed input yields a one-line reason instead of a frame.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct StompFrame {
  std::string command;
  std::vector<std::pair<std::string, std::string>> headers;  // in received or insertion order
  std::string body;

  /// The first value of `key` (STOMP 1.2: the first of repeated headers wins), or null.
  const std::string* Header(std::string_view key) const;
};

inline constexpr size_t kMaxStompHeaders = 64;

struct StompParse {
  std::vector<StompFrame> frames;  // the frames before any error, in order
  std::string error;               // one line; empty when the whole message was well-formed
  bool ok() const { return error.empty(); }
};

/// Decodes one WebSocket text message. A message of only line ends (a heart-beat) gives no frame.
StompParse ParseStompMessage(std::string_view message);

/// Encodes `frame`: command, headers (escaped as STOMP 1.2 requires, except on CONNECTED),
/// blank line, body, NUL. Adds nothing; callers set "content-length" themselves.
std::string SerializeStompFrame(const StompFrame& frame);

/// STOMP 1.2 header escaping: backslash, colon, LF and CR become \\ \c \n \r.
std::string EscapeStompHeader(std::string_view text);
/// Undoes EscapeStompHeader into `out`; false, with `error` saying why, on a bad escape.
bool UnescapeStompHeader(std::string_view in, std::string& out, std::string& error);

}  // namespace server
