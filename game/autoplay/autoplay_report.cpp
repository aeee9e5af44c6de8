/*
 * Turns what a level shows into running totals. The tally keeps the totals of earlier levels as
 * baselines and a few "already seen" flags, so Count can run every frame without counting the same
 * event twice. NewLevel has to run before the first Count of a level, since it takes the baselines
 * and clears the flags.
 */
#include "game/autoplay/autoplay_report.h"

#include "engine/core/object.h"
#include "engine/ui/text.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"

#include <cstdio>

namespace game {

std::string AutoplayReport::Summary() const {
  char buf[240];
  // Text beyond 239 characters would be cut off, still with its terminator.
  std::snprintf(buf, sizeof buf,
                "levels played %d (completed %d, game overs %d), waves cleared %d, kills %d, "
                "gold %d, deaths %d, time played %.1f s",
                levelsPlayed, levelsCompleted, gameOvers, wavesCleared, kills, gold, deaths,
                timePlayed);
  return buf;
}

void AutoplayTally::NewLevel(AutoplayReport& report) {
  mKillsBefore = report.kills;
  mGoldBefore = report.gold;
  mGoldSeen = false;
  mWasDead = false;
  mGameOverSeen = false;
  mCompletedSeen = false;
  ++report.levelsPlayed;
}

void AutoplayTally::Count(AutoplayReport& report, const engine::Object& player,
                          const LevelManager* level, const RewardManager* rewards) {
  if (const PlayerLogic* logic = player.GetComponent<PlayerLogic>()) {
    // The wallet reaches the player's logic in its Start, which may come after the driver first
    // sees the player: until then there is nothing to count from.
    if (!mGoldSeen && logic->started()) {
      mGoldAtStart = logic->_gold;
      mGoldSeen = true;
    }
    // Assigned rather than added, because playerKills is itself a running count: 12 kills before
    // this level and 3 in it give 15, however many frames repeat this.
    report.kills = mKillsBefore + logic->playerKills;
    // Only the change since arrival counts: with 40 from earlier levels, 100 on arrival and 130
    // now, the report shows 70. Until the starting amount is known, the change is taken as 0.
    report.gold = mGoldBefore + (mGoldSeen ? logic->_gold - mGoldAtStart : 0);
  }
  const Health* health = player.GetComponent<Health>();
  const bool dead = health != nullptr && health->isDead;
  // Counts the change from alive to dead, not each frame spent dead.
  if (dead && !mWasDead) ++report.deaths;
  mWasDead = dead;
  if (level != nullptr && level->isGameOver() && !mGameOverSeen) {
    mGameOverSeen = true;
    ++report.gameOvers;
  }
  if (rewards != nullptr && !mCompletedSeen && rewards->levelCompletedMenu &&
      rewards->levelCompletedMenu->activeInHierarchy()) {
    mCompletedSeen = true;
    ++report.levelsCompleted;
  }
}

void AutoplayTally::CountTutorialEnd(AutoplayReport& report, const LevelManager* level) {
  // Shares mCompletedSeen with Count, so a level completed through the panel is not counted again
  // here. The comparison uses the localized string, so it holds in whichever language is shown.
  if (level != nullptr && level->tutorialEnabled && !mCompletedSeen && level->infoText &&
      level->infoText->text == level->GoldPhaseCompletedString.GetLocalizedString()) {
    mCompletedSeen = true;
    ++report.levelsCompleted;
  }
}

}  // namespace game
