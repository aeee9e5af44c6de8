// The main menu's controller, one per menu scene: the panels, the three active slot images,
// putting the spell on show into a slot, buying it with gold, the high-score list, the name
// change, the gold-advertisement button and closing panels by a tap outside the menu's UI. It
// takes its raycaster and slot images when created and shows the active spells again once every
// component of the scene has been created, so the slots match ActiveSpells whichever component
// was made first. Main-thread only; its server requests run in the background.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/pointer.h"
#include "engine/ui/text.h"
#include "game/shell/game_player.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Image;
class Object;
class UiRaycaster;
struct FontAsset;
}  // namespace engine

namespace game {

struct Spell;

/// A column of the high-score rows: its cells' name, centre and width in the 600-unit row, and
/// alignment. The menu's column heads stand at the same places.
struct HighScoreColumn {
  const char* name;
  float x;
  float width;
  engine::TextAnchor alignment;
};
inline constexpr HighScoreColumn kHighScoreColumns[] = {
    {"Rank", -250, 80, engine::TextAnchor::MiddleRight},
    {"Name", -10, 360, engine::TextAnchor::MiddleLeft},
    {"Kills", 245, 90, engine::TextAnchor::MiddleRight},
};

class MainMenuManager : public engine::Component, public engine::IPointerClickHandler {
 public:
  // Scene configuration.

  /// The high-score panel, shown and hidden by the high-score button.
  engine::Ref<engine::Object> highScoreCanvas;
  /// Where the rows go, one child each (under the panel's title and column heads); null puts them
  /// straight under highScoreCanvas.
  engine::Ref<engine::Object> highScoreRows;
  /// Shown in the panel while the list has no row.
  engine::Ref<engine::Object> highScoreEmpty;
  engine::Ref<engine::Object> levelSelection;
  engine::Ref<engine::Object> _spellDetailPanel;
  engine::Ref<engine::Object> _aboutGamePanel;
  engine::Ref<engine::Object> _settingsMenu;
  engine::Ref<engine::Object> spellList;
  engine::Ref<engine::Object> charactersContainer;
  engine::Ref<engine::Button> watchAdButton;

  // Run-time state.

  /// The high-score rows' font, loaded when the list is opened; null without one.
  std::shared_ptr<engine::FontAsset> font;
  engine::Ref<engine::UiRaycaster> raycaster;
  /// The three slot images ("Spell1".."Spell3"/"Mask"/"Image" under "Active Spells").
  std::array<engine::Ref<engine::Image>, 3> activeSpells;
  /// The spell on show in the detail panel.
  std::shared_ptr<Spell> openedSpell;

  // Engine callbacks.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnPointerClick(const engine::PointerEventData& event) override;

  /// Puts openedSpell into the first empty slot; with all three filled it only hides the list.
  void SetActiveSpell();
  /// Buys openedSpell when the gold suffices; records the attempt either way.
  void UnlockSpell();
  /// Asks for the high scores and returns at once; the answer rebuilds the list and shows or
  /// hides it, a failed request leaves it as it was. A tap before the answer adds nothing.
  void OnHighScoreListClicked();
  /// Builds the list from a high-score answer; false when there is none (the request failed) or
  /// it is unreadable.
  bool ShowHighScores(const std::optional<std::string>& body);
  /// One row a record, in order: "Rank" (1, 2, ...), "Name" and "Kills" texts under a row
  /// object named "playerList elem " + the record's name; an empty name or "Player" shows as
  /// "Player " + its index from 0.
  void createPlayerList(const std::vector<game::GamePlayer>& players);
  void clearPlayerList();
  /// Stores the new name and reports it to the server (fire and forget).
  void onPlayerNameSubmit(const std::string& playerName);
  void ToggleSettingsMenu(bool active);
  void ToggleAboutGamePanel(bool active);
  void CloseSpellDetailPanel();
  /// Opens (true) or closes the level slider in place of the character area.
  void toggleSliderMenu(bool open);

 private:
  /// Shows every slot as ActiveSpells holds it; empty slots show their add picture.
  void ShowActiveSpells(bool clearEmpty);
  engine::Object* rowsParent() const;

  bool mHighScoreAsked = false;  // a high-score request is under way
};

}  // namespace game
