/*
 * Decides ownership from the shared character list when the scene starts, and on a tap trades gold
 * for a new entry in that list, storing both and refreshing the menu.
 */
#include "game/menus/character_manager.h"

#include "engine/core/object.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"

#include <algorithm>

namespace game {

void CharacterManager::Start() {
  const auto& owned = AutoHostClient::PlayerCharacters();
  // The wizard counts as owned even with an empty list; other characters need an entry.
  isUnlocked = characterType == CharacterType::WIZARD ||
               std::find(owned.begin(), owned.end(), characterType) != owned.end();
  if (isUnlocked) object().SetActive(false);
}

void CharacterManager::OnPointerClick(const engine::PointerEventData& /*event*/) {
  UnlockCharacter();
}

void CharacterManager::UnlockCharacter() {
  const std::string name(ToString(characterType));
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerAttemptUnlockedCharacter), name));
  auto& player = AutoHostClient::GamePlayer();
  // Gold equal to the price is enough: 100 gold buys a 100-gold character and leaves 0.
  if (player.gold < purchaseAmount) return;
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerUnlockedCharacter), name));
  player.gold -= purchaseAmount;
  GeneralUtils::UpdateStoredValue(Constants::PlayerKey, player);
  AutoHostClient::PlayerCharacters().push_back(characterType);
  GeneralUtils::UpdateStoredValue(Constants::PlayerCharactersKey,
                                  AutoHostClient::PlayerCharacters());
  isUnlocked = true;
  // UnlockCharacter does not test isUnlocked; hiding the overlay is what keeps a further tap from
  // paying again.
  object().SetActive(false);
  if (AutoHostClient* host = AutoHostClient::_instance()) {
    host->UpdateGoldText();
    host->isGamePlayable();
  }
}

}  // namespace game
