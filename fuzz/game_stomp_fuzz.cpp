// The game's STOMP codec on any text the server might send: decoding never fails, and a decoded
// frame that can be written again decodes to the same command, headers and body.
#include "game/net/stomp_message_serializer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const game::StompMessageSerializer codec;
  const game::StompMessage decoded = codec.Deserialize(text);
  std::string again;
  try {
    again = codec.Serialize(decoded);
  } catch (const game::StompFrameError&) {
    return 0;  // a frame the game would refuse to send; decoding it was the point
  }
  const game::StompMessage twice = codec.Deserialize(again);
  if (twice.Command != decoded.Command || twice.Body != decoded.Body ||
      twice.headers() != decoded.headers()) {
    std::abort();
  }
  return 0;
}
