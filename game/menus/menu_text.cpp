/*
 * Looks up a spell text by key in the table kSpellTextTable names.
 */
#include "game/menus/menu_text.h"

#include "engine/platform/localization.h"

namespace game {

std::string LocalizedSpellText(const std::string& key) {
  return engine::LocalizedString{std::string(kSpellTextTable), key}.GetLocalizedString();
}

}  // namespace game
