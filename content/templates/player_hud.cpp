/*
 * Builds a level's status widgets as children of the given canvas, then creates a "PlayerHud"
 * object whose component receives pointers to the widgets it works on. The gold number and the
 * player list stay outside that component: one is reached by its tag, the other has its own
 * manager. The pointers are plain addresses, so the widgets must exist for as long as the hud uses
 * them.
 */
#include "content/templates/player_hud.h"

#include "content/ui_kit.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/characters/bot_markers.h"
#include "game/characters/player_hud.h"
#include "game/characters/player_list_manager.h"
#include "game/core/tags.h"

namespace content {

void AddPlayerHud(engine::Object& canvas) {
  ui::Label(canvas, "GoldLabel", {-800, 400}, {140, 50}, "Gold", 32).color = {1, 0.85f, 0.3f, 1};
  engine::Text& gold = ui::Label(canvas, "GoldText", {-660, 400}, {140, 50}, "0", 40);
  // The tag sits on the number, not on its caption, so a lookup by tag reaches the text that
  // changes.
  gold.object().tag = game::tags::kGold;
  gold.color = {1, 0.85f, 0.3f, 1};

  // The player's name and kills, kept current, under a caption that says what the number is.
  ui::Label(canvas, "PlayerListCaption", {-660, 350}, {560, 36}, "Name (kills)", 24).color = {
      0.75f, 0.78f, 0.85f, 1};
  // Centred at y 110 and 440 high, the list spans -110 to 330, just below the caption's lower edge
  // at 332.
  engine::Object& list = ui::Panel(canvas, "PlayerList", {-660, 110}, {560, 440});
  engine::Object& panel = ui::Panel(list, "Entries", {0, 0}, {560, 440});
  auto& manager = list.AddComponent<game::PlayerListManager>();
  manager.playerListCanvas = &panel;

  // The player's health, large at the bottom centre; a red tint as it runs low; a lava warning.
  engine::Object& tint = ui::Panel(canvas, "LowHealthTint", {0, 0}, {1920, 1080});
  tint.GetComponent<engine::UiRect>()->Stretch();
  auto& tintImage = tint.AddComponent<engine::Image>();
  // Alpha 0 keeps the tint unseen at first. Raycasts are off because a screen-wide image would
  // otherwise catch the touches meant for the controls.
  tintImage.color = {0.85f, 0.05f, 0.05f, 0};
  tintImage.raycastTarget = false;
  // Arrows toward the bots out of view and the last bot's marker, under the bars and buttons.
  engine::Object& markers = ui::Panel(canvas, "BotMarkers", {0, 0}, {1920, 1080});
  markers.GetComponent<engine::UiRect>()->Stretch();
  markers.AddComponent<game::BotMarkers>();
  engine::Object& bar = ui::Panel(canvas, "PlayerHealthBar", {0, -500}, {640, 40});
  auto& back = bar.AddComponent<engine::Image>();
  back.color = {0.08f, 0.08f, 0.1f, 0.85f};
  back.raycastTarget = false;
  engine::Object& fill = ui::Panel(bar, "Fill", {0, 0}, {640, 40});
  auto& fillImage = fill.AddComponent<engine::Image>();
  fillImage.color = {0.85f, 0.15f, 0.12f, 1};
  // A filled image shows health by its fill amount, so the rectangle keeps its full 640 width.
  fillImage.type = engine::ImageType::Filled;
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  fillImage.raycastTarget = false;
  engine::Text& health = ui::Label(bar, "Text", {0, 0}, {640, 40}, "", 28);
  engine::Object& lava =
      ui::Label(canvas, "LavaWarning", {0, -440}, {900, 56}, "Burning! Step off the lava", 40)
          .object();
  lava.GetComponent<engine::Text>()->color = {1, 0.55f, 0.15f, 1};
  lava.SetActive(false);
  engine::Object& bonus =
      ui::Label(canvas, "BonusLabel", {0, 420}, {700, 50}, "Bonus: double damage", 36).object();
  bonus.GetComponent<engine::Text>()->color = {1, 0.85f, 0.3f, 1};
  bonus.SetActive(false);
  auto& hud =
      canvas.scene().CreateObject("PlayerHud", &canvas.transform()).AddComponent<game::PlayerHud>();
  hud.healthFill = &fillImage;
  hud.healthText = &health;
  hud.lowHealthTint = &tintImage;
  hud.lavaWarning = &lava;
  hud.bonusLabel = &bonus;
}

}  // namespace content
