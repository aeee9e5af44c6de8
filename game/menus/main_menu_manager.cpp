/*
 * Drives the main menu from button callbacks and from a check in each frame for a press that hits
 * none of the menu's UI, which closes the open panels. Buying and activating both act on
 * openedSpell: a purchase changes the shared player and spell list in AutoHostClient and then
 * stores them, an activation fills an entry of ActiveSpells and the slot image with the same
 * index. High scores arrive later through a callback that can outlive the menu, so it checks its
 * reference before touching anything.
 */
#include "game/menus/main_menu_manager.h"

#include "engine/anim/tween.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/http_client.h"
#include "engine/platform/json.h"
#include "engine/ui/font_asset.h"
#include "engine/ui/ui.h"
#include "game/ads/primary_ad_manager.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/menus/active_spell_manager.h"
#include "game/menus/menu_text.h"
#include "game/net/telemetry_events.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/constants.h"
#include "game/shell/general_utils.h"
#include "game/shell/profile_store.h"

#include <algorithm>

// [SECTION] Creation and the active slots
// [SECTION] Every frame
// [SECTION] High scores and the player's name
// [SECTION] Panels

namespace game {
namespace {

void Record(std::string_view type, std::string_view info) {
  GeneralUtils::SendLogInfo(LogInfo(std::string(type), std::string(info)));
}

void SetActive(const engine::Ref<engine::Object>& o, bool active) {
  if (engine::Object* p = o.get()) p->SetActive(active);
}

// Gives null for a null parent as well as for a path that leads nowhere, so callers test only the
// result.
engine::Object* Child(engine::Object* parent, std::string_view path) {
  if (parent == nullptr) return nullptr;
  engine::Transform* t = parent->transform().Find(path);
  return t == nullptr ? nullptr : &t->object();
}

void EvaluatePlayGate() {
  if (AutoHostClient* host = AutoHostClient::_instance()) host->isGamePlayable();
}

}  // namespace

// [SECTION] Creation and the active slots

void MainMenuManager::Awake() {
  raycaster = GetComponent<engine::UiRaycaster>();
  engine::Object* container = engine::Object::FindWithTag(tags::kActiveSpells);
  // Slots are named from 1: k = 0 looks up "Spell1/Mask/Image". A missing image leaves a null
  // reference, which the later steps skip.
  for (int k = 0; k < 3; ++k) {
    engine::Object* image = Child(container, "Spell" + std::to_string(k + 1) + "/Mask/Image");
    activeSpells[k] = image == nullptr ? nullptr : image->GetComponent<engine::Image>();
  }
  // With false, empty slots keep the picture they have; Start repeats the pass with true.
  ShowActiveSpells(false);
}

void MainMenuManager::Start() {
  // The application controller may have filled the default spells after this component was
  // created; show what the slots really hold before the player can tap one.
  ShowActiveSpells(true);
}

void MainMenuManager::ShowActiveSpells(bool clearEmpty) {
  const auto& slots = AutoHostClient::ActiveSpells();
  for (std::size_t i = 0; i < activeSpells.size(); ++i) {
    engine::Image* image = activeSpells[i].get();
    if (image == nullptr) continue;
    // ActiveSpells may be shorter than the three images; an image past its end counts as an empty
    // slot.
    const Spell* spell = i < slots.size() ? slots[i].get() : nullptr;
    if (spell != nullptr) {
      image->object().SetActive(true);
      image->sprite = spell->spellIcon;
    } else if (clearEmpty) {
      // The add picture belongs to the ActiveSpellManager on the image's own object; without that
      // component the sprite stays as it is.
      if (auto* slot = image->GetComponent<ActiveSpellManager>()) image->sprite = slot->addSprite;
    }
  }
}

void MainMenuManager::SetActiveSpell() {
  if (!openedSpell) return;
  Record(telemetry::kPlayerActivatedSpell, ToString(openedSpell->spellType));
  SetActive(spellList, false);
  auto& slots = AutoHostClient::ActiveSpells();
  // Growing the list first gives the search a null entry for a slot that was never filled: with
  // one spell stored it becomes spell, null, null, and index is 1.
  slots.resize(3);
  auto empty = std::find(slots.begin(), slots.end(), nullptr);
  // With three spells active none is replaced, and the detail panel stays open because this return
  // comes before it is hidden.
  if (empty == slots.end()) return;
  const auto index = static_cast<std::size_t>(empty - slots.begin());
  *empty = openedSpell;
  if (engine::Image* image = activeSpells[index].get()) {
    image->sprite = openedSpell->spellIcon;
    image->object().SetActive(true);
  }
  SetActive(_spellDetailPanel, false);
  // Comes after the slot is filled, so the check runs against the new set of active spells.
  EvaluatePlayGate();
}

void MainMenuManager::UnlockSpell() {
  if (!openedSpell) return;
  const std::string name(ToString(openedSpell->spellType));
  Record(telemetry::kPlayerAttemptUnlockSpell, name);
  auto& player = AutoHostClient::GamePlayer();
  // Gold equal to the price is enough: 100 gold buys a spell costing 100 and leaves 0. With less,
  // the attempt has been recorded but neither the gold nor the panel changes.
  if (player.gold < openedSpell->purchaseAmount) return;
  Record(telemetry::kPlayerUnlockSpell, name);
  engine::Object* panel = _spellDetailPanel.get();
  if (engine::Object* buy = Child(panel, "SpellBuyButton")) buy->SetActive(false);
  if (engine::Object* use = Child(panel, "SpellUseButton")) use->SetActive(true);
  if (engine::Object* lock = Child(panel, "SpellImage/Mask/Lock")) lock->SetActive(false);
  // Gold and the owned spells change in memory first, because the two stores below write those
  // same objects. The gold text is refreshed last, after the price has been taken off.
  player.gold -= openedSpell->purchaseAmount;
  AutoHostClient::PlayerSpells().push_back(openedSpell->spellType);
  GeneralUtils::UpdateStoredValue(Constants::PlayerKey, player);
  GeneralUtils::UpdateStoredValue(Constants::PlayerSpellsKey, AutoHostClient::PlayerSpells());
  if (AutoHostClient* host = AutoHostClient::_instance()) host->UpdateGoldText();
}

// [SECTION] Every frame

void MainMenuManager::Update() {
  if (engine::Button* button = watchAdButton.get()) {
    const bool loaded = PrimaryAdManager::IsGoldAdLoaded();
    // The button's own interactable flag serves as the remembered state, so a record is sent only
    // when the advertisement's availability changes, not in every frame.
    if (loaded && !button->interactable) {
      Record(telemetry::kWatchGoldAdToggle, "True");
      button->interactable = true;
    } else if (!loaded && button->interactable) {
      button->interactable = false;
      Record(telemetry::kWatchGoldAdToggle, "False");
    }
  }

  engine::UiInput& input = engine::UiSystem::Get().input();
  if (!input.PointerWentDownThisFrame()) return;
  engine::UiRaycaster* ray = raycaster.get();
  // A press that hits something under the raycaster belongs to that UI and closes nothing here.
  // Without a raycaster, any press counts as outside.
  if (ray != nullptr && !ray->Raycast(input.pointerPosition()).empty()) return;
  if (AutoHostClient* host = AutoHostClient::_instance()) host->closeColorPicker();
  SetActive(_settingsMenu, false);
  SetActive(highScoreCanvas, false);
  SetActive(spellList, false);
  SetActive(_spellDetailPanel, false);
}

// Does nothing; presses are picked up by polling the input in Update.
void MainMenuManager::OnPointerClick(const engine::PointerEventData& /*event*/) {}

// [SECTION] High scores and the player's name

void MainMenuManager::OnHighScoreListClicked() {
  // createPlayerList gives the cells this font's name, or an empty name when the load yields null,
  // so the font is loaded before the request goes out.
  font = object().engine().resources().LoadShared<engine::FontAsset>(std::string(kHighScoreFont));
  if (mHighScoreAsked) return;  // the answer to the earlier tap toggles the list
  // Set before the request is made: if an answer came during the call, setting the flag afterwards
  // would leave it true and block later taps.
  mHighScoreAsked = true;
  GeneralUtils::GetAsync(
      "highScore", [menu = engine::Ref<MainMenuManager>(this)](std::optional<std::string> body) {
        MainMenuManager* self = menu.get();
        if (self == nullptr) return;  // the menu closed before the answer
        // Cleared before the body is looked at, so a failed or unreadable answer still lets the
        // next tap ask again.
        self->mHighScoreAsked = false;
        if (!self->ShowHighScores(body)) return;
        if (engine::Object* list = self->highScoreCanvas.get())
          list->SetActive(!list->activeSelf());
      });
}

// The whole body is parsed before the rows are touched, so unreadable text is logged and the old
// list stays in place.
bool MainMenuManager::ShowHighScores(const std::optional<std::string>& body) {
  if (!body) return false;
  std::vector<game::GamePlayer> players;
  try {
    players = engine::FromJsonText<std::vector<game::GamePlayer>>(*body, "high-score list");
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("EXCEPTION ") + e.what());
    return false;
  }
  createPlayerList(players);
  return true;
}

// Building and clearing both find the parent here, so rows are removed from the same object they
// were added to.
engine::Object* MainMenuManager::rowsParent() const {
  engine::Object* rows = highScoreRows.get();
  return rows != nullptr ? rows : highScoreCanvas.get();
}

void MainMenuManager::createPlayerList(const std::vector<game::GamePlayer>& players) {
  clearPlayerList();
  engine::Object* list = rowsParent();
  if (list == nullptr) return;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const game::GamePlayer& p = players[i];
    const std::string name = p.name.value_or("");
    engine::Object& row = list->scene().CreateObject("playerList elem " + name, &list->transform());
    row.layer = list->layer;
    auto& rect = row.AddComponent<engine::UiRect>();
    rect.sizeDelta = {600, 50};
    // Rows hang from the top centre of the list, 50 units apart: row 0 has its centre at -25 and
    // row 1 at -75, so they touch without overlapping.
    rect.anchoredPosition = {0, -25.0f - 50.0f * static_cast<float>(i)};
    rect.anchorMin = rect.anchorMax = {0.5f, 1};
    row.transform().SetLocalScale({1, 1, 1});
    // Rank counts from 1 but the substitute name from 0: an unnamed record at i = 2 shows rank "3"
    // and "Player 2".
    const std::string shown =
        name.empty() || name == "Player" ? "Player " + std::to_string(i) : name;
    // The order must match kHighScoreColumns, since the loop below pairs the two by index; a
    // column added there without a text here would read past the end of this array.
    const std::string texts[] = {std::to_string(i + 1), shown, std::to_string(p.playerKill)};
    for (std::size_t c = 0; c < std::size(kHighScoreColumns); ++c) {
      const HighScoreColumn& column = kHighScoreColumns[c];
      engine::Object& cell = row.scene().CreateObject(column.name, &row.transform());
      cell.layer = row.layer;
      auto& cellRect = cell.AddComponent<engine::UiRect>();
      cellRect.sizeDelta = {column.width, 50};
      cellRect.anchoredPosition = {column.x, 0};
      auto& text = cell.AddComponent<engine::Text>(texts[c]);
      text.font = font ? font->name : "";
      text.fontSize = 35;
      text.alignment = column.alignment;
      text.color = c == 0 ? engine::Color{1, 0.8f, 0.3f, 1} : engine::Color{0.95f, 0.9f, 0.75f, 1};
      // The texts take no part in UI raycasts, so a press on a row can only hit what lies behind
      // them.
      text.raycastTarget = false;
    }
  }
  SetActive(highScoreEmpty, players.empty());
}

void MainMenuManager::clearPlayerList() {
  engine::Object* list = rowsParent();
  if (list == nullptr) return;
  // A local copy, because detaching a row changes the parent's child list while the loop runs.
  std::vector<engine::Transform*> rows = list->transform().children();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    engine::Object& row = (*it)->object();
    // Out of the list at once, so the new rows take their places from index 0.
    row.transform().SetParent(nullptr, false);
    engine::Destroy(row);
  }
}

void MainMenuManager::onPlayerNameSubmit(const std::string& playerName) {
  Record(telemetry::kPlayerChangedName, playerName);
  const auto id = AutoHostClient::localGamePlayer().id;
  // No callback is passed, so the name is stored below whatever the server answers. Encoding keeps
  // a character such as "&" from splitting the query: "A&B" is sent as "A%26B".
  GeneralUtils::GetAsync("updatePlayerName?playerId=" + std::to_string(id) +
                         "&name=" + engine::PercentEncode(playerName));
  ProfileStore::WriteChange(Constants::PlayerNameKey, playerName);
}

// [SECTION] Panels

void MainMenuManager::ToggleSettingsMenu(bool active) {
  SetActive(_settingsMenu, active);
  Record(telemetry::kPlayerToggleSettingsMenu, FlagText(active));
}

void MainMenuManager::ToggleAboutGamePanel(bool active) {
  SetActive(_settingsMenu, false);
  SetActive(_aboutGamePanel, active);
  Record(telemetry::kPlayerToggleAboutGamePanel, FlagText(active));
}

void MainMenuManager::CloseSpellDetailPanel() { SetActive(_spellDetailPanel, false); }

void MainMenuManager::toggleSliderMenu(bool open) {
  Record(telemetry::kPlayerToggledLevelSlider, FlagText(open));
  SetActive(charactersContainer, !open);
  // This object sits under that parent, so opening the slider hides the menu itself and closing
  // the slider brings it back.
  if (engine::Transform* parent = transform().parent()) parent->object().SetActive(!open);
  engine::Object* slider = levelSelection.get();
  if (slider == nullptr) return;
  slider->SetActive(open);
  // Starting from zero makes the slider grow to full size as it opens; without the reset it would
  // start from whatever scale it had before.
  slider->transform().SetLocalScale({0, 0, 0});
  engine::TweenSystem::Get().ScaleTo(slider->transform(), {1, 1, 1}, 0.3f);
}

}  // namespace game
