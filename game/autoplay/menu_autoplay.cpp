/*
 * Walks through the main menu by tapping its widgets: visit the shop, buy or equip a spell, close
 * the shop, perhaps watch an advertisement, then pick and start a level. Update is a state machine
 * that performs at most one step when its time is due, and each step names its successor through
 * Next. Widgets are looked up by path under the canvas at the moment of the tap, so none are held
 * between steps. A new menu manager starts the round over.
 */
#include "game/autoplay/menu_autoplay.h"

#include "engine/core/engine.h"
#include "engine/input/input_tape.h"
#include "engine/ui/ui.h"
#include "game/core/spell.h"
#include "game/menus/main_menu_manager.h"
#include "game/menus/spell_selection_manager.h"
#include "game/menus/swipe.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"

#include <algorithm>

namespace game {
namespace {

engine::Object* Under(const std::string& path) {
  engine::Object* canvas = engine::Object::Find("Canvas");
  if (canvas == nullptr) return nullptr;
  engine::Transform* t = canvas->transform().Find(path);
  return t == nullptr ? nullptr : &t->object();
}

bool HasEmptySlot() {
  const auto& slots = AutoHostClient::ActiveSpells();
  // A null entry is an empty slot.
  return std::any_of(slots.begin(), slots.end(), [](const auto& s) { return s == nullptr; });
}

bool InSlot(SpellType type) {
  const auto& slots = AutoHostClient::ActiveSpells();
  return std::any_of(slots.begin(), slots.end(),
                     [type](const auto& s) { return s && s->spellType == type; });
}

}  // namespace

MenuAutoplay& MenuAutoplay::Install(engine::Engine& engine) {
  engine::Object& o = engine.scenes().GetActiveScene()->CreateObject("MenuAutoplay");
  engine::DontDestroyOnLoad(o);
  return o.AddComponent<MenuAutoplay>();
}

// Taps the centre of the widget's screen rectangle, so the press goes through the UI's own input
// handling. Returns false without tapping when the widget is missing or inactive; the steps below
// ignore that and move on, so one absent button does not stall the round.
bool MenuAutoplay::Tap(const std::string& path) {
  engine::Object* o = Under(path);
  if (o == nullptr || !o->activeInHierarchy()) return false;
  engine::UiSystem::Get().input().Tap(engine::ScreenRectOf(*o).center());
  return true;
}

void MenuAutoplay::Next(Step step) {
  mStep = step;
  // Unscaled time keeps the pauses the same length when the game's time scale changes, even at
  // zero.
  mDue = object().engine().time().unscaledTime() + pause;
}

void MenuAutoplay::Update() {
  // Its taps are the session's input, recorded when the run is.
  engine::InputTape::Source input(object().engine());
  // An empty reference means no menu has been met yet or the last one is gone. The next one found
  // restarts the steps, even from Done, and clears the glide count.
  if (mMenu.get() == nullptr) {
    mMenu = FindMainMenuManager();
    if (mMenu.get() == nullptr) return;
    mGlides = 0;
    Next(Step::OpenShop);
  }
  if (mStep == Step::Done || object().engine().time().unscaledTime() < mDue) return;
  // An advertisement on show owns the screen until it closes.
  if (engine::Object::Find("AdPlaceholder") != nullptr) return;

  switch (mStep) {
    case Step::OpenShop:
      Tap("MainMenu/ShopButton");
      Next(Step::InspectSpell);
      break;
    case Step::InspectSpell: {
      // The first spell the gold pays for, else the first owned one not in a slot, else the
      // first entry.
      engine::Object* list = Under("SpellList");
      std::string buy, use, any;
      const int gold = AutoHostClient::GamePlayer().gold;
      for (engine::Transform* t :
           list != nullptr ? list->transform().children() : std::vector<engine::Transform*>{}) {
        auto* entry = t->object().GetComponent<SpellSelectionManager>();
        if (entry == nullptr || !entry->spell) continue;
        const std::string& name = t->object().name();
        if (any.empty()) any = name;
        const bool owned = GeneralUtils::IsSpellPurchased(entry->spell.get());
        // Keeps the first match in list order, not the cheapest: with 100 gold and unowned spells
        // at 150, 80 and 60, the one at 80 is chosen.
        if (!owned && buy.empty() && entry->spell->purchaseAmount <= gold) buy = name;
        if (owned && use.empty() && !InSlot(entry->spell->spellType)) use = name;
      }
      mSpellEntry = !buy.empty() ? buy : !use.empty() ? use : any;
      Tap("SpellList/" + mSpellEntry);
      // An owned spell is equipped only if a slot is free; otherwise its details are merely opened
      // and the shop is closed.
      Next(!buy.empty()                       ? Step::Buy
           : (!use.empty() && HasEmptySlot()) ? Step::Use
                                              : Step::CloseShop);
      break;
    }
    case Step::Buy:
      Tap("SpellDetailPanel/SpellBuyButton");
      // Slots are checked when the purchase is tapped: with all of them full, the new spell stays
      // unequipped.
      Next(HasEmptySlot() ? Step::Use : Step::CloseShop);
      break;
    case Step::Use:
      Tap("SpellDetailPanel/SpellUseButton");
      Next(Step::CloseShop);
      break;
    case Step::CloseShop: {
      // Between the slots and the start buttons lies only the 3D stage: a tap outside the menu.
      const engine::UiSystem& ui = engine::UiSystem::Get();
      engine::UiSystem::Get().input().Tap({ui.screenWidth() * 0.5f, ui.screenHeight() * 0.2f});
      Next(Step::WatchAd);
      break;
    }
    case Step::WatchAd: {
      engine::Object* ad = Under("WatchAdButton");
      auto* button = ad != nullptr ? ad->GetComponent<engine::Button>() : nullptr;
      // The round goes on whether or not the button could be tapped. If an advertisement opens,
      // the check above the switch holds the next step back until it has gone.
      if (button != nullptr && button->interactable) Tap("WatchAdButton");
      Next(Step::OpenSlider);
      break;
    }
    case Step::OpenSlider:
      Tap("MainMenu/LevelsButton");
      Next(Step::StartLevel);
      // Added after Next has set the due time, which makes the wait two pauses long.
      mDue += pause;  // a longer look at the levels
      break;
    case Step::StartLevel: {
      // The newest unlocked level (the first one on a fresh profile): a tap glides the slider to
      // its item, a tap on the centred item starts it.
      engine::Object* row = Under("LevelSelection/LevelView/Levels");
      auto* swipe = row != nullptr ? row->GetComponent<Swipe>() : nullptr;
      if (swipe == nullptr) {
        mStep = Step::Done;
        break;
      }
      int newest = -1;
      for (std::size_t i = 0; i < row->transform().childCount(); ++i) {
        auto* item = row->transform().GetChild(i)->object().GetComponent<engine::Button>();
        // No break, so the last interactable item wins: with items 0 to 2 unlocked and 3 locked,
        // newest ends as 2. It stays -1 if none can be tapped, and the round ends.
        if (item != nullptr && item->IsInteractable()) newest = static_cast<int>(i);
      }
      if (newest < 0) {
        mStep = Step::Done;
        break;
      }
      // Read before the tap, since the tap may itself move the slider; it tells whether this tap
      // starts the level or only glides to it.
      const bool centred = swipe->btnNumber == newest;
      Tap("LevelSelection/LevelView/Levels/" + row->transform().GetChild(newest)->object().name());
      // Limits the retries if the slider never settles on the item: three off-centre taps each
      // schedule another try, and a fourth ends the round.
      if (centred || ++mGlides > 3) {
        mStep = Step::Done;
      } else {
        Next(Step::StartLevel);
      }
      break;
    }
    case Step::Done:
      break;
  }
}

}  // namespace game
