/*
 * Adds the tutorial's texts in English and German to the engine's Localization service. Both
 * languages go into the same string table under the same keys, one AddEntries call each, so a
 * lookup differs only by language code. The keys follow the tutorial's steps: walking to the
 * sphere, casting at the bot, picking up gold and leaving. A key added, renamed or removed in one
 * language needs the same change in the other.
 */
#include "content/strings.h"

#include "engine/core/engine.h"
#include "engine/platform/localization.h"

namespace content {

void RegisterStrings(engine::Engine& engine) {
  // Held by reference so that the entries land in the engine's own service and not in a copy.
  auto& l = engine.App<engine::Localization>();
  // Each text that names controls has one form a device: the plain entry for keys and mouse,
  // ".Touch" and ".Gamepad" for the others (game::TutorialEntryFor picks one).
  l.AddEntries(
      "en", kLevelStringTable,
      {{"TutorialStart", "Walk to the glowing sphere: W A S D or the arrow keys."},
       {"TutorialStart.Touch", "Walk to the glowing sphere: drag the stick at the bottom left."},
       {"TutorialStart.Gamepad", "Walk to the glowing sphere with the left stick."},
       {"MovePhaseCompleted",
        "Well done! A training bot has appeared.\nHold 1, point the mouse at the bot and "
        "let go of 1 to cast a fireball."},
       {"MovePhaseCompleted.Touch",
        "Well done! A training bot has appeared.\nDrag the fireball button toward the bot "
        "and let go to cast."},
       {"MovePhaseCompleted.Gamepad",
        "Well done! A training bot has appeared.\nHold X, aim at the bot with the right "
        "stick and let go of X to cast."},
       {"AttackPhaseCompleted", "The bot is down!\nWalk over the gold it dropped to pick it up."},
       {"GoldPhaseCompleted",
        "Gold buys new spells and characters in the menu.\nYou are ready: click Exit at the "
        "top right and start your first level!"},
       {"GoldPhaseCompleted.Touch",
        "Gold buys new spells and characters in the menu.\nYou are ready: tap Exit at the "
        "top right and start your first level!"},
       {"GoldPhaseCompleted.Gamepad",
        "Gold buys new spells and characters in the menu.\nYou are ready: leave by Exit at "
        "the top right and start your first level!"}});
  // Holds the same ten keys as the English block. AttackPhaseCompleted has a single form in both
  // because it names no control. "Exit" stays in English here, as the text quotes a button label.
  // Adjacent string pieces are joined as they stand, so the space at the end of a piece is what
  // separates the words, and \n starts a second line. The umlauts are written directly, so the
  // file's encoding has to be kept when saving.
  l.AddEntries(
      "de", kLevelStringTable,
      {{"TutorialStart", "Geh zur leuchtenden Kugel: W A S D oder die Pfeiltasten."},
       {"TutorialStart.Touch", "Geh zur leuchtenden Kugel: zieh den Stick unten links."},
       {"TutorialStart.Gamepad", "Geh mit dem linken Stick zur leuchtenden Kugel."},
       {"MovePhaseCompleted",
        "Gut gemacht! Ein Trainingsgegner ist erschienen.\nHalte 1, zeig mit der Maus auf "
        "ihn und lass 1 los, um einen Feuerball zu wirken."},
       {"MovePhaseCompleted.Touch",
        "Gut gemacht! Ein Trainingsgegner ist erschienen.\nZieh die Feuerball-Taste zu "
        "ihm hin und lass los, um zu wirken."},
       {"MovePhaseCompleted.Gamepad",
        "Gut gemacht! Ein Trainingsgegner ist erschienen.\nHalte X, ziel mit dem rechten "
        "Stick auf ihn und lass X los, um zu wirken."},
       {"AttackPhaseCompleted", "Der Gegner ist besiegt!\nLauf über sein Gold, um es aufzuheben."},
       {"GoldPhaseCompleted",
        "Mit Gold kaufst du im Menü neue Zauber und Figuren.\nDu bist bereit: klick oben "
        "rechts auf Exit und starte dein erstes Level!"},
       {"GoldPhaseCompleted.Touch",
        "Mit Gold kaufst du im Menü neue Zauber und Figuren.\nDu bist bereit: tipp oben "
        "rechts auf Exit und starte dein erstes Level!"},
       {"GoldPhaseCompleted.Gamepad",
        "Mit Gold kaufst du im Menü neue Zauber und Figuren.\nDu bist bereit: verlass das "
        "Training oben rechts mit Exit und starte dein erstes Level!"}});
}

}  // namespace content
