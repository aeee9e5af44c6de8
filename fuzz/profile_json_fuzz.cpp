// Every JSON form the profile stores, read from any text a damaged or edited profile could
// hold: a reader either gives a value or throws JsonError (what the load reports as an
// unreadable key), never anything else; and a value read back from its own text is the same.
#include "engine/platform/json.h"
#include "game/core/enums.h"
#include "game/shell/game_player.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

template <class T>
void ReadAndRoundTrip(std::string_view text) {
  T value;
  try {
    value = engine::FromJsonText<T>(text, "key");
  } catch (const engine::JsonError&) {
    return;
  }
  const std::string written = engine::ToJsonText(value);
  if (!(engine::FromJsonText<T>(written, "key") == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadAndRoundTrip<std::vector<game::SpellType>>(text);      // "playerSpells"
  ReadAndRoundTrip<std::vector<game::LevelType>>(text);      // "playerLevels-1"
  ReadAndRoundTrip<std::vector<game::CharacterType>>(text);  // "playerChars"
  ReadAndRoundTrip<game::GamePlayer>(text);                  // "player"
  return 0;
}
