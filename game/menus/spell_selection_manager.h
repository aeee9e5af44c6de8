// One entry of the menu's spell list: a tap opens the spell detail panel for its spell, with a
// use button when the spell is owned and a buy button with the price when not. Each time the
// entry is enabled its "Selected" marker shows whether the spell is in an active slot.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/pointer.h"
#include "game/core/enums.h"

#include <memory>
#include <string>

namespace engine {
class Image;
class Object;
class Text;
}  // namespace engine

namespace game {

struct Spell;
class MainMenuManager;

class SpellSelectionManager : public engine::Component, public engine::IPointerClickHandler {
 public:
  /// The name a player reads for a spell ("Frost nova"); the enumeration name stays for records.
  static std::string DisplayName(SpellType type);
  /// The buy button's text for a price: "Buy (150 gold)".
  static std::string BuyText(int price);

  // Scene configuration.

  std::shared_ptr<Spell> spell;

  // Run-time state (the panel's parts are taken on each tap).

  engine::Ref<MainMenuManager> _mainMenuManager;
  engine::Ref<engine::Object> _spellDetailPanel;
  engine::Ref<engine::Image> _spellImage;
  engine::Ref<engine::Text> _spellName;
  engine::Ref<engine::Text> _spellDescription;
  engine::Ref<engine::Text> _spellProperties;

  // Engine callbacks.
  void OnEnable() override;
  void Start() override;
  void OnPointerClick(const engine::PointerEventData& event) override;
};

/// The MainMenuManager on the object tagged "MainMenuManager", or null.
MainMenuManager* FindMainMenuManager();

}  // namespace game
