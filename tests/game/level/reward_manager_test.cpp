// Wave completions on the small level, as one table: the bonus advertisement loaded or not, each
// bonus choice and how its advertisement ends, resuming stored progress, the last wave with and
// without a new level to unlock (and the last level, which has none), and a wave cleared after the
// player's death or without a player. Each row checks the stored progress, the panels, the next
// wave's bots and the records.
#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "game/level/portal_manager.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include "tests/game/level/level_fixture.h"

using engine::AdShowOutcome;
using game::AutoHostClient;
using game::BonusType;
using game::LevelType;
using level_testing::Event;
using level_testing::LevelConfig;
using level_testing::LevelWorld;

namespace {

// One row of the table: the fields down to lastLevelDoneBefore set the scene up, and those after
// it state what must hold once the completion has played out. Rows use designated initialisers, so
// the fields must keep this order.
struct WaveCase {
  const char* name;
  LevelType level = LevelType::LAVA;
  /// The stored wave at scene start; 0 when the level has no entry yet.
  int storedWave = 0;
  std::vector<LevelType> unlocked{LevelType::LAVA};
  bool bonusAdLoaded = false;
  /// The bonus button pressed when the menu shows, and how its advertisement ends.
  const char* choice = nullptr;
  std::optional<AdShowOutcome> show = std::nullopt;
  bool playerDead = false;
  bool noPlayer = false;
  /// The profile records the last level's completion at scene start.
  bool lastLevelDoneBefore = false;

  // One bot per wave number: a missing entry counts as wave 1 and gives 1 bot, a stored 4 gives 4.
  int wavesBefore = 1;  // bots of the first wave
  // Stays at 4 after the last wave, since completing the level does not advance the counter past
  // its length.
  int storedAfter = 1;  // CurrentWave stored after the completion
  bool menuShown = false;
  // No value means the event is not raised at all; BonusType::NONE means it is raised once and
  // carries no bonus.
  std::optional<BonusType> picked = std::nullopt;  // the UPGRADE_PICKED_UP raise, if any
  int botsAfter = 0;  // bots after the fade (the first wave's when none)
  bool completed = false;
  std::vector<LevelType> unlockedAfter{LevelType::LAVA};
  int goldAfter = 0;
  // Compares the text's own flag, which is true by default even when the panel above it is hidden.
  // In this table only a repeated completion, which pays nothing, turns it off.
  bool rewardTextShown = true;
  // Listed in the sorted order of LevelWorld::Events, so these say which records were sent and not
  // when.
  std::vector<Event> events = {};
  bool lastLevelDoneAfter = false;
};

// The comparison looks at these types alone. A type missing here is dropped beforehand, so a new
// record of the wave flow must be added for a row to notice it.
const std::vector<std::string_view> kLevelEvents = {"Player Completed Wave",
                                                    "Checking RewardedBonus Ad",
                                                    "Player Viewed Bonus Menu",
                                                    "Player Chosen BonusNONE",
                                                    "Player Chosen BonusDOUBLE_DAMAGE",
                                                    "Player Chosen BonusHEALTH_RESTORE",
                                                    "Player Completed Level",
                                                    "Player Unlocked New Level"};

// The level has 4 waves, so a living player's completion at a stored 4 ends it and a lower one
// goes on. From LAVA at 4, it unlocks ICE and pays 50; with ICE already unlocked it pays 0. OASIS
// has no next level to store, so lastLevelCompleted in the store tells its first completion from
// later ones. Closing the advertisement early still moves on, but with NONE in place of
// DOUBLE_DAMAGE.
const WaveCase kWaves[] = {
    {.name = "NoBonusAdGoesOnAtOnce",
     .wavesBefore = 1,
     .storedAfter = 2,
     .picked = BonusType::NONE,
     .botsAfter = 2,
     .events = {{"Checking RewardedBonus Ad", "False"}, {"Player Completed Wave", "1"}}},
    {.name = "BonusMenuThenNoBonus",
     .bonusAdLoaded = true,
     .choice = "NONE",
     .wavesBefore = 1,
     .storedAfter = 2,
     .menuShown = true,
     .picked = BonusType::NONE,
     .botsAfter = 2,
     .events = {{"Checking RewardedBonus Ad", "True"},
                {"Player Chosen BonusNONE", std::nullopt},
                {"Player Completed Wave", "1"},
                {"Player Viewed Bonus Menu", std::nullopt}}},
    {.name = "HealthRestoreAfterTheAdvertisement",
     .storedWave = 2,
     .bonusAdLoaded = true,
     .choice = "HEALTH_RESTORE",
     .show = AdShowOutcome::Watched,
     .wavesBefore = 2,
     .storedAfter = 3,
     .menuShown = true,
     .picked = BonusType::HEALTH_RESTORE,
     .botsAfter = 3,
     .events = {{"Checking RewardedBonus Ad", "True"},
                {"Player Chosen BonusHEALTH_RESTORE", std::nullopt},
                {"Player Completed Wave", "2"},
                {"Player Viewed Bonus Menu", std::nullopt}}},
    {.name = "DoubleDamageClosedEarlyGoesOnWithout",
     .bonusAdLoaded = true,
     .choice = "DOUBLE_DAMAGE",
     .show = AdShowOutcome::ClosedEarly,
     .wavesBefore = 1,
     .storedAfter = 2,
     .menuShown = true,
     .picked = BonusType::NONE,
     .botsAfter = 2,
     .events = {{"Checking RewardedBonus Ad", "True"},
                {"Player Chosen BonusDOUBLE_DAMAGE", std::nullopt},
                {"Player Completed Wave", "1"},
                {"Player Viewed Bonus Menu", std::nullopt}}},
    {.name = "LastWaveUnlocksTheNextLevelAndPays",
     .storedWave = 4,
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4,
     .completed = true,
     .unlockedAfter = {LevelType::LAVA, LevelType::ICE},
     .goldAfter = 50,
     .events = {{"Player Completed Level", "LAVA"},
                {"Player Completed Wave", "4"},
                {"Player Unlocked New Level", "ICE"}}},
    {.name = "LastWaveAgainUnlocksNothing",
     .storedWave = 4,
     .unlocked = {LevelType::LAVA, LevelType::ICE},
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4,
     .completed = true,
     .unlockedAfter = {LevelType::LAVA, LevelType::ICE},
     .rewardTextShown = false,
     .events = {{"Player Completed Level", "LAVA"}, {"Player Completed Wave", "4"}}},
    {.name = "TheLastLevelPaysItsFirstCompletionWithoutANextToStore",
     .level = LevelType::OASIS,
     .storedWave = 4,
     .unlocked = {LevelType::LAVA, LevelType::ICE, LevelType::RUINS, LevelType::OASIS},
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4,
     .completed = true,
     .unlockedAfter = {LevelType::LAVA, LevelType::ICE, LevelType::RUINS, LevelType::OASIS},
     .goldAfter = 50,
     .events = {{"Player Completed Level", "OASIS"},
                {"Player Completed Wave", "4"},
                {"Player Unlocked New Level", "5"}},
     .lastLevelDoneAfter = true},
    {.name = "TheLastLevelAgainPaysNothing",
     .level = LevelType::OASIS,
     .storedWave = 4,
     .unlocked = {LevelType::LAVA, LevelType::ICE, LevelType::RUINS, LevelType::OASIS},
     .lastLevelDoneBefore = true,
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4,
     .completed = true,
     .unlockedAfter = {LevelType::LAVA, LevelType::ICE, LevelType::RUINS, LevelType::OASIS},
     .rewardTextShown = false,
     .events = {{"Player Completed Level", "OASIS"}, {"Player Completed Wave", "4"}},
     .lastLevelDoneAfter = true},
    {.name = "AfterThePlayersDeathNothingCounts",
     .storedWave = 4,
     .bonusAdLoaded = true,
     .playerDead = true,
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4},
    {.name = "NoPlayerToPayAtCompletion",
     .storedWave = 4,
     .noPlayer = true,
     .wavesBefore = 4,
     .storedAfter = 4,
     .botsAfter = 4,
     .completed = true,
     .unlockedAfter = {LevelType::LAVA, LevelType::ICE},
     .events = {{"Player Completed Level", "LAVA"},
                {"Player Completed Wave", "4"},
                {"Player Unlocked New Level", "ICE"}}},
};

// Holds no state: the advertisement script depends on the row and must be given to LevelWorld's
// constructor, so each test builds its world in its body.
class WaveCompletion : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveCompletion, StoresProgressAndMovesOn) {
  const WaveCase& c = GetParam();
  LevelWorld w(true, [&c](engine::AdScript& script, const game::AdSettings& units) {
    const std::string unit = units.bonusRewardedUnit.For(true);
    if (!c.bonusAdLoaded) script.Load(unit, engine::AdLoadOutcome::FailedToLoad);
    if (c.show) script.Show(unit, *c.show);
  });
  ASSERT_TRUE(w.started);
  // The progress is written after the menu has opened and before the level loads, because the
  // level takes it up at scene start. With 0 nothing is written, and the level has to create its
  // own entry.
  if (c.storedWave > 0) {
    AutoHostClient::GamePlayer().PlayerLevels[c.level] = {c.level, c.storedWave};
  }
  AutoHostClient::PlayerLevels() = c.unlocked;
  if (c.lastLevelDoneBefore) w.game.store->SetInt("lastLevelCompleted", 1);
  std::vector<BonusType> picked;
  int resets = 0;
  auto level = w.Load({.level = c.level});
  w.Frames(1);
  game::EventManager::StartListening(game::Events::UPGRADE_PICKED_UP,
                                     game::Listener::Custom(&picked, 1, [&](game::ParamDict* p) {
                                       picked.push_back(game::Param<BonusType>(p, "bonusType"));
                                     }));
  game::EventManager::StartListening(
      game::Events::RESET_BOTS,
      game::Listener::Custom(&resets, 1, [&](game::ParamDict*) { ++resets; }));
  EXPECT_EQ(level.wave->text, std::to_string(std::max(c.storedWave, 1)));
  EXPECT_EQ(level.waveAll->text, " / 4");
  // Enough time for the first wave to appear. The bot count is a fatal check, as the later counts
  // build on it.
  w.Seconds(2.1f);
  ASSERT_EQ(LevelWorld::Bots().size(), static_cast<std::size_t>(c.wavesBefore));
  // The new entry must be in the store before any wave is cleared. The text names LAVA, so rows
  // without a stored wave have to play LAVA.
  if (c.storedWave == 0) {
    EXPECT_EQ(w.game.store->GetString("player").find(
                  "\"LAVA\":{\"LevelType\":1,\"CurrentWave\":1}") != std::string::npos,
              true);
  }
  // Opens the game-over menu directly to stand for a death, without dealing damage to the plain
  // player.
  if (c.playerDead) level.manager->toggleGameOverMenu();
  if (c.noPlayer) engine::DestroyImmediate(*level.manager->player.get());
  // The profile may already hold gold, so only the difference from here is compared.
  const int gold = AutoHostClient::GamePlayer().gold;
  engine::ConsoleCapture console;

  // Listeners run inside this call, so the menu can be checked before another frame runs.
  game::EventManager::TriggerEvent(game::Events::WAVE_COMPLETED);
  EXPECT_EQ(level.upgradeMenu->activeSelf(), c.menuShown);
  if (c.menuShown && c.choice != nullptr) level.rewards->OnBonusClicked(c.choice);
  // Once a choice is clicked the menu must close at once, before its advertisement ends; in rows
  // without a choice this holds by itself.
  EXPECT_FALSE(level.upgradeMenu->activeSelf() && c.choice != nullptr);
  w.Seconds(4);

  EXPECT_EQ(AutoHostClient::GamePlayer().PlayerLevels[c.level].CurrentWave, c.storedAfter);
  // Looks at the stored text only when the wave moved on: from a stored 2 it expects
  // "CurrentWave":3 in the saved player.
  if (c.storedAfter != std::max(c.storedWave, 1)) {
    const std::string stored = w.game.store->GetString("player");
    EXPECT_NE(stored.find("\"CurrentWave\":" + std::to_string(c.storedAfter)), std::string::npos)
        << stored;
  }
  if (c.picked) {
    EXPECT_EQ(picked, std::vector<BonusType>{*c.picked});
    // Moving on means one pick and one reset. The fader must end hidden but fully opaque again,
    // and play input must be back.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(level.wave->text, std::to_string(c.storedAfter));
    EXPECT_FALSE(level.fader->activeSelf());
    EXPECT_EQ(level.fader->GetComponent<engine::Image>()->color.a, 1);
    EXPECT_TRUE(engine::IsPlayInput(*level.eventSystem));
  } else {
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(resets, 0);
  }
  EXPECT_EQ(LevelWorld::Bots().size(), static_cast<std::size_t>(c.botsAfter));
  EXPECT_EQ(level.remaining->text, std::to_string(c.botsAfter));
  EXPECT_EQ(level.levelCompleted->activeSelf(), c.completed);
  EXPECT_EQ(level.rewardText->activeSelf(), c.rewardTextShown);
  EXPECT_EQ(AutoHostClient::PlayerLevels(), c.unlockedAfter);
  if (c.unlockedAfter != c.unlocked) {
    // Builds the list as the store holds it: each number gets a comma, and the last comma becomes
    // the closing bracket. That needs at least one level, which every row has.
    std::string json = "[";
    for (LevelType l : c.unlockedAfter) json += std::to_string(static_cast<int>(l)) + ",";
    json.back() = ']';
    EXPECT_EQ(w.game.store->GetString("playerLevels-1"), json);
  }
  EXPECT_EQ(AutoHostClient::GamePlayer().gold - gold, c.goldAfter);
  std::vector<Event> seen;
  for (auto& e : w.Events()) {
    if (std::find(kLevelEvents.begin(), kLevelEvents.end(), e.first) != kLevelEvents.end()) {
      seen.push_back(e);
    }
  }
  EXPECT_EQ(seen, c.events);
  EXPECT_EQ(w.game.store->GetInt("lastLevelCompleted"), c.lastLevelDoneAfter ? 1 : 0);
  // A missing player costs only the payment: the level still completes and unlocks the next, and
  // the skipped gold is logged.
  if (c.noPlayer) {
    EXPECT_TRUE(console.Contains("Level completed without a player: the reward gold is not paid"));
  }
}

INSTANTIATE_TEST_SUITE_P(Level, WaveCompletion, ::testing::ValuesIn(kWaves),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays a whole level in one world, which the table's single completions do not: with the bonus
// advertisement failing to load, each completion goes straight to the next wave.
TEST(Waves, EachWaveHasOneBotMoreUntilTheLevelIsComplete) {
  LevelWorld w(true, [](engine::AdScript& script, const game::AdSettings& units) {
    script.Load(units.bonusRewardedUnit.For(true), engine::AdLoadOutcome::FailedToLoad);
  });
  auto level = w.Load({});
  w.Seconds(2.2f);
  std::vector<std::size_t> bots{LevelWorld::Bots().size()};
  std::vector<int> stored{AutoHostClient::GamePlayer().PlayerLevels[LevelType::LAVA].CurrentWave};
  // Three raises lead from wave 1 to wave 4, with 3 s after each for the fade and the new bots;
  // the fourth raise, after the loop, completes the level.
  for (int wave = 1; wave <= 3; ++wave) {
    game::EventManager::TriggerEvent(game::Events::WAVE_COMPLETED);
    w.Seconds(3);
    bots.push_back(LevelWorld::Bots().size());
    stored.push_back(AutoHostClient::GamePlayer().PlayerLevels[LevelType::LAVA].CurrentWave);
  }
  EXPECT_EQ(bots, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(stored, (std::vector<int>{1, 2, 3, 4}));
  game::EventManager::TriggerEvent(game::Events::WAVE_COMPLETED);
  EXPECT_TRUE(level.levelCompleted->activeSelf());
}

TEST(Waves, ABonusNameThatIsNoBonusTypeRaisesNothing) {
  LevelWorld w;
  auto level = w.Load({});
  w.Frames(1);
  int raised = 0;
  game::EventManager::StartListening(
      game::Events::UPGRADE_PICKED_UP,
      game::Listener::Custom(&raised, 1, [&](game::ParamDict*) { ++raised; }));
  level.upgradeMenu->SetActive(true);
  // Names must match the enumerators exactly: DOUBLE_DAMAGE is accepted, the lower-case form
  // throws.
  EXPECT_THROW(level.rewards->OnBonusClicked("double_damage"), std::invalid_argument);
  // The menu closes even though the call throws, so a bad name does not leave it open.
  EXPECT_FALSE(level.upgradeMenu->activeSelf());
  w.Seconds(1);
  EXPECT_EQ(raised, 0);
}

TEST(Portals, EnteringOneOpensTheBonusMenuAndRemovesEveryPortal) {
  LevelWorld w;
  auto level = w.Load({});
  engine::Object* portals[2];
  for (int i = 0; i < 2; ++i) {
    portals[i] = &engine::Object::Create("Portal" + std::to_string(i));
    portals[i]->AddComponent<game::PortalManager>();
  }
  // The portals need to start before the event, which is raised directly rather than by walking
  // into one.
  w.Frames(2);
  game::EventManager::TriggerEvent(game::Events::PORTAL_ENTERED);
  w.Frames(1);
  EXPECT_TRUE(level.upgradeMenu->activeSelf());
  EXPECT_EQ(engine::Object::Find("Portal0"), nullptr);
  EXPECT_EQ(engine::Object::Find("Portal1"), nullptr);
}

}  // namespace
