/*
 * Turns a tap on one slot into a change of the shared AutoHostClient::ActiveSpells list: an empty
 * slot opens the menu's spell list, a filled one is set to null and the list is hidden. The host's
 * isGamePlayable runs last, after the slot has changed.
 */
#include "game/menus/active_spell_manager.h"

#include "engine/ui/image.h"
#include "game/core/spell.h"
#include "game/menus/main_menu_manager.h"
#include "game/menus/spell_selection_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

namespace game {

void ActiveSpellManager::Start() { _mainMenuManager = FindMainMenuManager(); }

void ActiveSpellManager::OnPointerClick(const engine::PointerEventData& /*event*/) {
  auto& slots = AutoHostClient::ActiveSpells();
  if (index < 0 || index > 2) return;
  // The list may hold fewer than three entries; growing it makes slots[index] valid for 0 to 2,
  // and the added entries are null, so they count as empty.
  slots.resize(3);
  if (_mainMenuManager.get() == nullptr) _mainMenuManager = FindMainMenuManager();
  MainMenuManager* menu = _mainMenuManager.get();
  engine::Object* list = menu != nullptr ? menu->spellList.get() : nullptr;
  if (!slots[index]) {
    GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerOpenedSpellMenu)));
    if (list != nullptr) list->SetActive(true);
  } else {
    GeneralUtils::SendLogInfo(
        LogInfo(std::string(telemetry::kPlayerDeactivatedSpell), std::string(ToString(spellType))));
    if (auto* image = GetComponent<engine::Image>()) image->sprite = addSprite;
    slots[index] = nullptr;
    if (list != nullptr) list->SetActive(false);
  }
  if (AutoHostClient* host = AutoHostClient::_instance()) host->isGamePlayable();
}

}  // namespace game
