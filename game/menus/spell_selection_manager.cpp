/*
 * A tap on a list entry is turned into a filled-in detail panel, which the main menu manager owns
 * and every entry reaches through it. The tap first records the entry's spell as the manager's
 * openedSpell, then shows the panel, writes picture and texts, reports the opening and sets the
 * buttons by ownership. Nothing about the panel's contents is kept between taps, so each tap looks
 * up the parts again by child path. A missing child or component is skipped, and the rest is still
 * filled in.
 */
#include "game/menus/spell_selection_manager.h"

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/menus/main_menu_manager.h"
#include "game/menus/menu_text.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

#include <algorithm>

namespace game {
namespace {

engine::Object* Child(engine::Object& parent, std::string_view path) {
  engine::Transform* t = parent.transform().Find(path);
  return t == nullptr ? nullptr : &t->object();
}

template <class T>
T* ChildComponent(engine::Object& parent, std::string_view path) {
  engine::Object* o = Child(parent, path);
  return o == nullptr ? nullptr : o->GetComponent<T>();
}

// Compares by spell type, not by pointer, so another Spell object of the same type also counts.
// Empty slots are skipped.
bool InActiveSlot(SpellType type) {
  const auto& slots = AutoHostClient::ActiveSpells();
  return std::any_of(slots.begin(), slots.end(),
                     [type](const auto& s) { return s && s->spellType == type; });
}

}  // namespace

MainMenuManager* FindMainMenuManager() {
  engine::Object* o = engine::Object::FindWithTag(tags::kMainMenuManager);
  return o == nullptr ? nullptr : o->GetComponent<MainMenuManager>();
}

void SpellSelectionManager::Start() { _mainMenuManager = FindMainMenuManager(); }

void SpellSelectionManager::OnEnable() {
  engine::Transform* marker = transform().Find("Selected");
  // Without a spell the marker keeps whatever state the scene gave it.
  if (marker == nullptr || !spell) return;
  marker->object().SetActive(InActiveSlot(spell->spellType));
}

void SpellSelectionManager::OnPointerClick(const engine::PointerEventData& /*event*/) {
  // A list shown and tapped before its first frame has not started yet.
  if (_mainMenuManager.get() == nullptr) _mainMenuManager = FindMainMenuManager();
  MainMenuManager* menu = _mainMenuManager.get();
  if (menu == nullptr || !spell) return;
  // Set before the panel is checked, so the manager knows the tapped spell even when it has no
  // panel to show.
  menu->openedSpell = spell;
  engine::Object* panel = menu->_spellDetailPanel.get();
  _spellDetailPanel = panel;
  if (panel == nullptr) return;
  panel->SetActive(true);

  _spellImage = ChildComponent<engine::Image>(*panel, "SpellImage/Mask/Image");
  _spellName = ChildComponent<engine::Text>(*panel, "SpellName");
  _spellDescription = ChildComponent<engine::Text>(*panel, "SpellDescription");
  _spellProperties = ChildComponent<engine::Text>(*panel, "SpellProperties");
  if (auto* image = _spellImage.get()) image->sprite = spell->spellIcon;
  if (auto* text = _spellName.get()) text->text = DisplayName(spell->spellType);
  if (auto* text = _spellDescription.get()) {
    text->text = LocalizedSpellText(spell->spellDescriptionLocalized);
  }
  if (auto* text = _spellProperties.get()) {
    text->text = LocalizedSpellText(spell->spellPropertiesLocalized);
  }

  engine::Object* use = Child(*panel, "SpellUseButton");
  engine::Object* buy = Child(*panel, "SpellBuyButton");
  engine::Object* lock = Child(*panel, "SpellImage/Mask/Lock");
  const bool owned = GeneralUtils::IsSpellPurchased(spell.get());
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerOpenedSpellDetail),
                                    telemetry::SpellDetailInfo(owned, spell->spellType)));
  // The panel still carries the state of the spell opened before, so both branches set the use
  // button, the buy button and the lock; leaving one out would show a stale button.
  if (owned) {
    if (use != nullptr) {
      use->SetActive(true);
      if (auto* b = use->GetComponent<engine::Button>()) {
        // An owned spell that already sits in an active slot shows its use button greyed out. This
        // is worked out at the tap and does not follow later slot changes while the panel stays
        // open.
        b->interactable = !InActiveSlot(spell->spellType);
      }
    }
    if (buy != nullptr) buy->SetActive(false);
    if (lock != nullptr) lock->SetActive(false);
  } else {
    if (use != nullptr) use->SetActive(false);
    if (buy != nullptr) {
      buy->SetActive(true);
      if (auto* amount = ChildComponent<engine::Text>(*buy, "Amount")) {
        amount->text = BuyText(spell->purchaseAmount);
      }
    }
    if (lock != nullptr) lock->SetActive(true);
  }
}

// The switch has no default, so compilers that check enum switches can warn when a new spell type
// lacks a name. NONE and values outside the enumeration fall through to the ToString name.
std::string SpellSelectionManager::DisplayName(SpellType type) {
  switch (type) {
    case SpellType::FIREBALL:
      return "Fireball";
    case SpellType::FROSTBOLT:
      return "Frost bolt";
    case SpellType::FROSTNOVA:
      return "Frost nova";
    case SpellType::LIGHTNING:
      return "Lightning";
    case SpellType::POISONBOLT:
      return "Poison bolt";
    case SpellType::METEOR:
      return "Meteor";
    case SpellType::BLAST:
      return "Blast";
    case SpellType::BLINK:
      return "Blink";
    case SpellType::SHIELD:
      return "Shield";
    case SpellType::NONE:
      break;
  }
  return std::string(ToString(type));
}

// The price is written as plain digits without grouping: 1500 gives "Buy (1500 gold)".
std::string SpellSelectionManager::BuyText(int price) {
  return "Buy (" + std::to_string(price) + " gold)";
}

}  // namespace game
