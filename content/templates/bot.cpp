// "Characters/Bot": the arena's opponent. It casts fireballs and walks a little slower than the
// player, so a player who keeps moving can outpace it.
#include "content/spells.h"
#include "content/templates/character_body.h"
#include "content/templates/characters.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "game/characters/bot_controller.h"
#include "game/core/spell.h"
#include "game/core/tags.h"

namespace content {

void BuildBot(engine::Object& o) {
  BuildCharacterBody(o, {game::tags::kBot, {0.42f, 0.55f, 0.22f, 1}, 100, ""});
  auto& bot = o.AddComponent<game::BotController>();
  bot.botSpell =
      o.engine().resources().LoadShared<game::Spell>(SpellPath(game::SpellType::FIREBALL));
  bot.staggerMaxSeconds = kStaggerSeconds;
}

}  // namespace content
