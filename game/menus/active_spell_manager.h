// One active slot's button (on the slot's image): a tap on an empty slot opens the spell list,
// a tap on a filled slot empties it and shows the add picture. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/pointer.h"
#include "game/core/enums.h"

#include <string>

namespace game {

class MainMenuManager;

class ActiveSpellManager : public engine::Component, public engine::IPointerClickHandler {
 public:
  // Scene configuration.

  /// The slot: 0, 1 or 2.
  int index = 0;
  /// Only reported as the text of "Player Deactivated Spell".
  SpellType spellType = SpellType::NONE;
  /// The picture of an empty slot.
  std::string addSprite = "slot_add";

  // Run-time state.

  engine::Ref<MainMenuManager> _mainMenuManager;

  // Engine callbacks.
  void Start() override;
  void OnPointerClick(const engine::PointerEventData& event) override;
};

}  // namespace game
