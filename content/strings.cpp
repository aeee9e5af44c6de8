/*
 * Fills the localization service with the level texts, one AddEntries call per locale under the
 * same table name. Both calls carry the same four keys, so a text added to one locale needs its
 * counterpart in the other.
 */
#include "content/strings.h"

#include "engine/core/engine.h"
#include "engine/platform/localization.h"

namespace content {

void RegisterStrings(engine::Engine& engine) {
  auto& l = engine.App<engine::Localization>();
  // Adjacent literals join into one string, so the space before a closing quote keeps the words
  // apart; \n starts a new line in the text.
  l.AddEntries(
      "en", kLevelStringTable,
      {{"TutorialStart", "Walk to the glowing sphere with the left joystick."},
       {"MovePhaseCompleted",
        "Well done! A training bot has appeared.\nDrag a spell button to aim, release "
        "to cast, and defeat it."},
       {"AttackPhaseCompleted", "The bot is down!\nWalk over the gold it dropped to pick it up."},
       {"GoldPhaseCompleted",
        "Gold buys new spells and characters in the menu.\nYou are ready: press Exit "
        "and start your first level!"}});
  l.AddEntries(
      "de", kLevelStringTable,
      {{"TutorialStart", "Geh mit dem linken Joystick zur leuchtenden Kugel."},
       {"MovePhaseCompleted",
        "Gut gemacht! Ein Trainingsgegner ist erschienen.\nZiehe eine Zauber-Taste "
        "zum Zielen, lass los zum Wirken, und besiege ihn."},
       {"AttackPhaseCompleted", "Der Gegner ist besiegt!\nLauf über sein Gold, um es aufzuheben."},
       {"GoldPhaseCompleted",
        "Mit Gold kaufst du im Menü neue Zauber und Figuren.\nDu bist bereit: drücke "
        "Verlassen und starte dein erstes Level!"}});
}

}  // namespace content
