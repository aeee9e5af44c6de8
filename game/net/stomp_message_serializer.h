// The game's STOMP text codec. Frames follow STOMP 1.2 with the differences the game server
// shares: no header escaping; header lines with more than one ":" are dropped; the last of a
// repeated header wins; keys and values are trimmed; the body runs to the end of the message,
// stripped of trailing CR, LF and NUL; "content-length" counts UTF-16 code units and is on every
// frame. Because nothing is escaped, Serialize refuses headers that would break the frame.
// Stateless; safe to use from any thread.
#pragma once

#include "game/net/stomp_message.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace game {

/// A frame that cannot be written as text; the message names the header and the character.
class StompFrameError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class StompMessageSerializer {
 public:
  /// Command, LF, "key:value" LF per header in order, LF, body, NUL. Throws StompFrameError when
  /// the command or a header holds LF, CR or NUL, or a key holds ":".
  std::string Serialize(const StompMessage& message) const;
  /// Reads any text as a frame; text that is not STOMP gives whatever its first line holds as
  /// the command.
  StompMessage Deserialize(std::string_view message) const;
};

}  // namespace game
