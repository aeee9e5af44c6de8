// The lock overlay of one playable character in the main menu: hidden when the character is
// owned (decided when the scene starts), and a tap on it buys the character with gold.
// Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/pointer.h"
#include "game/core/enums.h"

namespace game {

class CharacterManager : public engine::Component, public engine::IPointerClickHandler {
 public:
  // Scene configuration.

  int purchaseAmount = 0;
  CharacterType characterType = CharacterType::WIZARD;

  // Run-time state.

  bool isUnlocked = false;

  // Engine callbacks.
  void Start() override;
  void OnPointerClick(const engine::PointerEventData& event) override;

  /// Buys the character when the gold suffices; records the attempt either way.
  void UnlockCharacter();
};

}  // namespace game
