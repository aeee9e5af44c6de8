// PlayerListManager: the level's panel listing the players with their kill counts, built at start
// and kept current (the player's state tells it of every kill and name change), and the
// short-lived combat log lines shown above it (newest on top, 5 s each). Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {
class Object;
}

namespace game {

class PlayerListManager : public engine::Component {
 public:
  // Scene configuration.

  /// The panel whose children are the list entries and the log lines.
  engine::Ref<engine::Object> playerListCanvas;
  /// Seconds a combat log line stays.
  float combatLogSeconds = 5.0f;
  /// Height of one line, in the panel's units.
  float lineHeight = 40.0f;
  /// Colour of the entries and log lines.
  engine::Color textColor = {0.93f, 0.94f, 0.97f, 1};

  // Engine callbacks.
  void Start() override;
  void Update() override;

  /// One entry per object tagged "Player": its name (or "Player <n>") and "(kills)".
  void createPlayerList();
  /// Destroys every child of the panel, from the last to the first.
  void clearPlayerList();
  /// Writes each entry again from its player's current name and kills; a player who came or went
  /// rebuilds the list.
  void updatePlayerList();
  /// Shows `logString` at the top of the panel for combatLogSeconds and writes it to the console.
  void addCombatLog(const std::string& logString);

 private:
  /// Stacks the panel's lines from the top: log lines newest first, then the list entries.
  void Relayout();

  std::vector<engine::Ref<engine::Object>> mEntries;
  std::vector<engine::Ref<engine::Object>> mPlayers;   // the entries' players, in order
  std::vector<engine::Ref<engine::Object>> mLogLines;  // newest first
};

}  // namespace game
