#include "content/templates/player_hud.h"

#include "content/ui_kit.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/characters/player_list_manager.h"
#include "game/core/tags.h"

namespace content {

void AddPlayerHud(engine::Object& canvas) {
  ui::Label(canvas, "GoldLabel", {-800, 400}, {140, 50}, "Gold", 32).color = {1, 0.85f, 0.3f, 1};
  engine::Text& gold = ui::Label(canvas, "GoldText", {-660, 400}, {140, 50}, "0", 40);
  gold.object().tag = game::tags::kGold;
  gold.color = {1, 0.85f, 0.3f, 1};

  // The player's name and kills, kept current, under a caption that says what the number is.
  ui::Label(canvas, "PlayerListCaption", {-660, 350}, {560, 36}, "Name (kills)", 24).color = {
      0.75f, 0.78f, 0.85f, 1};
  engine::Object& list = ui::Panel(canvas, "PlayerList", {-660, 110}, {560, 440});
  engine::Object& panel = ui::Panel(list, "Entries", {0, 0}, {560, 440});
  auto& manager = list.AddComponent<game::PlayerListManager>();
  manager.playerListCanvas = &panel;
}

}  // namespace content
