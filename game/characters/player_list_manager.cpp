/*
 * Keeps one text line per tagged player and a stack of temporary log lines as children of a single
 * panel. Entries and players are parallel lists, so an update can rewrite the texts in place while
 * the tagged players are the same objects in the same order; otherwise the whole list is rebuilt.
 * Building the list, adding a log line and dropping expired ones each end in Relayout, which alone
 * decides positions.
 */
#include "game/characters/player_list_manager.h"

#include "engine/core/console.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "game/characters/player_logic.h"
#include "game/core/tags.h"

#include <algorithm>

namespace game {

namespace {

constexpr int kFontSize = 30;

// An empty name and the default "Player" both count as unnamed and fall back to the list index,
// which starts at 0: the first unnamed player with 3 kills reads "Player 0(3)". A null `logic`
// gives a numbered label with 0 kills.
std::string ListLabel(const PlayerLogic* logic, std::size_t n) {
  const std::string name = logic != nullptr ? logic->playerName : std::string();
  const int kills = logic != nullptr ? logic->playerKills : 0;
  const std::string label = name.empty() || name == "Player" ? "Player " + std::to_string(n) : name;
  return label + "(" + std::to_string(kills) + ")";
}

}  // namespace

void PlayerListManager::Start() { createPlayerList(); }

void PlayerListManager::Update() {
  // Expired log lines leave a gap until the rest move up.
  const auto gone = [](const engine::Ref<engine::Object>& o) { return !o || o->isDestroying(); };
  // The scan comes first so that frames in which no line expired skip the layout work.
  if (std::any_of(mLogLines.begin(), mLogLines.end(), gone)) {
    std::erase_if(mLogLines, gone);
    Relayout();
  }
}

void PlayerListManager::clearPlayerList() {
  mEntries.clear();
  mPlayers.clear();
  mLogLines.clear();
  if (!playerListCanvas) return;
  const auto& children = playerListCanvas->transform().children();
  // Counting down keeps the index valid even if a child leaves the list as it is destroyed. The
  // test runs before the decrement takes effect in the body, so an empty panel does no step and
  // the unsigned index never serves as a wrapped value.
  for (std::size_t i = children.size(); i-- > 0;) engine::Destroy(children[i]->object());
}

void PlayerListManager::createPlayerList() {
  if (!playerListCanvas) return;
  const std::vector<engine::Object*> players =
      engine::Object::FindGameObjectsWithTag(tags::kPlayer);
  // Clears the whole panel, so a rebuild also removes log lines that are still showing.
  clearPlayerList();
  for (std::size_t n = 0; n < players.size(); ++n) {
    engine::Object& entry = playerListCanvas->scene().CreateObject(
        "playerList elem " + players[n]->name(), &playerListCanvas->transform());
    entry.AddComponent<engine::UiRect>();
    auto& text =
        entry.AddComponent<engine::Text>(ListLabel(players[n]->GetComponent<PlayerLogic>(), n));
    text.fontSize = kFontSize;
    text.color = textColor;
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.raycastTarget = false;
    mEntries.push_back(entry);
    mPlayers.push_back(players[n]);
  }
  Relayout();
}

void PlayerListManager::updatePlayerList() {
  const std::vector<engine::Object*> players =
      engine::Object::FindGameObjectsWithTag(tags::kPlayer);
  bool same = players.size() == mPlayers.size();
  // Compares identity and order, because entry n is rewritten from player n below.
  for (std::size_t n = 0; same && n < players.size(); ++n) same = mPlayers[n].get() == players[n];
  if (!same) {
    createPlayerList();
    return;
  }
  for (std::size_t n = 0; n < players.size(); ++n) {
    engine::Object* entry = mEntries[n].get();
    engine::Text* text = entry != nullptr ? entry->GetComponent<engine::Text>() : nullptr;
    if (text != nullptr) text->text = ListLabel(players[n]->GetComponent<PlayerLogic>(), n);
  }
}

void PlayerListManager::addCombatLog(const std::string& logString) {
  engine::Debug::Log(logString);
  if (!playerListCanvas) return;
  engine::Object& line = playerListCanvas->scene().CreateObject("", &playerListCanvas->transform());
  line.transform().SetLocalScale({1, 1, 1});
  line.AddComponent<engine::UiRect>();
  auto& text = line.AddComponent<engine::Text>(logString);
  text.fontSize = kFontSize;
  text.color = textColor;
  text.alignment = engine::TextAnchor::MiddleLeft;
  text.raycastTarget = false;
  mLogLines.insert(mLogLines.begin(), line);
  // A timed destroy: the reference stays in mLogLines until Update finds the object gone and
  // closes the gap.
  engine::Destroy(line, combatLogSeconds);
  Relayout();
}

// Offsets run downward from the panel's top edge: at a line height of 40, two log lines and one
// entry land at 0, -40 and -80. An empty reference takes no row, while an object without a UiRect
// still uses one up.
void PlayerListManager::Relayout() {
  float y = 0;
  const auto place = [&](const engine::Ref<engine::Object>& o) {
    if (!o) return;
    if (auto* rect = o->GetComponent<engine::UiRect>()) {
      rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 1.0f};
      rect->anchoredPosition = {0, y};
      rect->sizeDelta = {560, lineHeight};
    }
    y -= lineHeight;
  };
  for (const auto& o : mLogLines) place(o);
  for (const auto& o : mEntries) place(o);
}

}  // namespace game
