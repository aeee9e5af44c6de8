// The level controller on a small level: the first wave 2 s after start, spawn-location choice,
// the player and the tutorial, names, the game-over panel and its telemetry, the way back to the
// menu, the in-level settings, the language notification, and timers that die with the level.
#include "engine/core/console.h"
#include "engine/platform/localization.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/loading_manager.h"

#include <gtest/gtest.h>

#include "tests/game/level/level_fixture.h"

using level_testing::Event;
using level_testing::LevelConfig;
using level_testing::LevelWorld;

namespace {

engine::Vec3 Position(const engine::Object* o) { return o->transform().position(); }

// Each case gets a fresh world, so bots and log lines cannot carry over from one to the next.
TEST(LevelManager, FirstWaveComesTwoSecondsAfterStartOnTheFirstLocations) {
  struct Case {
    const char* name;
    std::vector<engine::Vec3> locations;
    std::vector<engine::Vec3> allowed;
    bool error;
  };
  // `allowed` lists the positions where a bot may stand, and `error` says whether the missing
  // locations must be logged. The last case expects the default spawnPoint of LevelConfig, since
  // the test overrides only the locations.
  const Case cases[] = {
      {"ThreeLocationsUseTheFirstTwo",
       {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}},
       {{10, 0, 0}, {20, 0, 0}},
       false},
      {"OneLocation", {{10, 0, 0}}, {{10, 0, 0}}, false},
      {"NoLocationUsesThePlayerSpawnPoint", {}, {{0, 0, -5}}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LevelWorld w;
    ASSERT_TRUE(w.started);
    // Capturing starts after the menu has run and before the level loads, so it covers the level's
    // own start but not the game's.
    engine::ConsoleCapture console;
    LevelConfig config;
    config.spawnLocations = k.locations;
    auto level = w.Load(config);
    w.Frames(1);
    EXPECT_EQ(level.remaining->text, "1");  // at once, before any bot
    // Seconds rounds to whole frames of 0.02 s. One frame plus 95 makes 1.92 s, just short of the
    // timer; the next 10 bring it to 2.12 s, just past it.
    w.Seconds(1.9f);
    EXPECT_TRUE(LevelWorld::Bots().empty());
    w.Seconds(0.2f);
    ASSERT_EQ(LevelWorld::Bots().size(), 1u);
    // With the bot of the first wave this makes 41, enough draws to show how the locations are
    // chosen.
    for (int i = 0; i < 40; ++i) level.manager->CreateBot();
    for (engine::Object* bot : LevelWorld::Bots()) {
      EXPECT_NE(std::find(k.allowed.begin(), k.allowed.end(), Position(bot)), k.allowed.end());
    }
    if (k.locations.size() == 3) {
      // Both of the first two are drawn.
      int first = 0;
      for (engine::Object* bot : LevelWorld::Bots()) first += Position(bot) == k.allowed[0];
      // The count must lie strictly between 0 and 41: either end would mean that one of the two
      // locations was never drawn. With an even choice, 41 equal draws have a chance of 1 in 2^40,
      // so the test does not fail by luck in practice.
      EXPECT_GT(first, 0);
      EXPECT_LT(first, 41);
    }
    bool logged = false;
    for (const auto& line : console.Lines()) {
      logged |= line.level == engine::LogLevel::Error &&
                line.text.find("no bot spawn") != std::string::npos;
    }
    // Checked both ways: the cases that have locations must not log the error.
    EXPECT_EQ(logged, k.error);
  }
}

// The amount changes from 2 to 3 after the level has started but before 2 s have passed. Three
// bots show that the timer's callback reads the field itself and not a copy taken at start.
TEST(LevelManager, TheFirstWaveReadsBotAmountWhenItsTimerFires) {
  LevelWorld w;
  LevelConfig config;
  config.botAmount = 2;
  auto level = w.Load(config);
  w.Frames(1);
  level.manager->botAmount = 3;  // as stored progress raises it after start
  w.Seconds(2.1f);
  EXPECT_EQ(LevelWorld::Bots().size(), 3u);
}

TEST(LevelManager, PlayerComesFromTheChosenAvatarOrFromThePlayerTemplate) {
  {
    // The blocks keep the two worlds apart: this one, with its application controller, is gone
    // before the second checks that there is none.
    LevelWorld w;
    w.game.controller()->currentAvatarIndex = 1;
    w.game.controller()->isTutorial = false;
    auto level = w.Load({.tutorial = true});  // the controller's choice wins
    w.Frames(1);
    ASSERT_NE(level.manager->player.get(), nullptr);
    // Index 1 picks the second entry of avatars, Test/Avatar1, whose object is named
    // PlayerWarrior.
    EXPECT_EQ(level.manager->player->name(), "PlayerWarrior");
    EXPECT_EQ(Position(level.manager->player.get()), (engine::Vec3{0, 0, -5}));
    EXPECT_FALSE(level.manager->tutorialEnabled);
    ASSERT_NE(engine::Object::Find("SpellTarget"), nullptr);
    EXPECT_EQ(Position(engine::Object::Find("SpellTarget")), (engine::Vec3{0, 0, -5}));
  }
  {
    // Without a controller nothing overrides the level's own fields, so the player template and
    // the tutorial flag from the config both stand.
    LevelWorld w(false);  // no menu ran: no application controller
    ASSERT_EQ(game::AutoHostClient::_instance(), nullptr);
    auto level = w.Load({.tutorial = true});
    w.Frames(1);
    EXPECT_EQ(level.manager->player->name(), "Player");
    EXPECT_TRUE(level.manager->tutorialEnabled);
  }
}

TEST(LevelManager, TutorialPhasesResizeThePanelAndOnlyTheMovePhaseMakesABot) {
  LevelWorld w;
  w.game.controller()->isTutorial = true;
  auto level = w.Load({});
  // Well past the 2 s of the first wave, so the empty list shows that the tutorial holds that wave
  // back.
  w.Seconds(3);
  EXPECT_TRUE(LevelWorld::Bots().empty());
  engine::Object* overlay = engine::Object::Find("TutorialManager");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(Position(overlay), (engine::Vec3{-1.67f, 0.1f, 22}));
  auto* panel = level.manager->_infoPanelRect.get();
  auto* info = level.manager->infoText.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(info, nullptr);

  const auto& l = engine::Localization::Get();
  // One step of the tutorial: the method to call, the text entry it shows, the panel size it sets
  // and the number of bots in the level afterwards.
  struct Phase {
    void (game::LevelManager::*op)();
    const char* entry;
    engine::Vec2 size;
    std::size_t bots;
  };
  // The bot counts are running totals. They stay at 1 because the move phase makes a bot and the
  // later two add none. The phases share one level, so their order matters.
  const Phase phases[] = {
      {&game::LevelManager::MovePhaseCompleted, "MovePhaseCompleted", {700, 300}, 1},
      {&game::LevelManager::AttackPhaseCompleted, "AttackPhaseCompleted", {700, 420}, 1},
      {&game::LevelManager::GoldPhaseCompleted, "GoldPhaseCompleted", {1000, 400}, 1}};
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.entry);
    (level.manager->*p.op)();
    EXPECT_EQ(panel->sizeDelta, p.size);
    // Compared with the localization table rather than a fixed text, so the check does not depend
    // on the wording.
    EXPECT_EQ(info->text, *l.Lookup("Level", p.entry));
    EXPECT_EQ(LevelWorld::Bots().size(), p.bots);
  }
  // The tutorial's bot stands on the player's spawn point, although the level has spawn locations.
  EXPECT_EQ(Position(LevelWorld::Bots()[0]), (engine::Vec3{0, 0, -5}));
}

TEST(LevelManager, GenerateNameKnowsFourRaces) {
  LevelWorld w;
  auto level = w.Load({});
  // Only checks that a name comes back, not which one. The race must match exactly, suffix
  // included; an unknown race gives an empty string.
  for (const char* race : {"Dwarf (Tolkien)", "Elf", "Human", "Orc"}) {
    EXPECT_FALSE(level.manager->GenerateName(race).empty()) << race;
  }
  EXPECT_EQ(level.manager->GenerateName("Goblin"), "");
}

TEST(LevelManager, GameOverPanelTogglesAndRecordsHalfASecondLater) {
  LevelWorld w;
  auto level = w.Load({});
  w.Frames(1);
  level.manager->toggleGameOverMenu();
  EXPECT_TRUE(level.gameOver->activeSelf());
  // Showing the panel is immediate, but the switch to menu input is not: it is seen only after the
  // delay, together with the record.
  EXPECT_TRUE(engine::IsPlayInput(*level.eventSystem));
  // 0.4 s and then 0.6 s after the toggle, on either side of the half second.
  w.Seconds(0.4f);
  EXPECT_TRUE(w.Events({"Player Opened GameOverMenu"}).empty());
  w.Seconds(0.2f);
  EXPECT_EQ(w.Events({"Player Opened GameOverMenu"}),
            (std::vector<Event>{{"Player Opened GameOverMenu", std::nullopt}}));
  EXPECT_FALSE(engine::IsPlayInput(*level.eventSystem));
  EXPECT_TRUE(level.eventSystem->GetComponent<engine::StandaloneInputModule>()->enabled());

  level.manager->toggleGameOverMenu();
  EXPECT_FALSE(level.gameOver->activeSelf());
  w.Seconds(0.6f);
  // Closing the panel sends the same event type as opening it, hence two records. What marks the
  // close is the extra new-level record, which carries the level type, LAVA by default.
  EXPECT_EQ(w.Events({"Player Opened GameOverMenu"}).size(), 2u);
  EXPECT_EQ(w.Events({"Player Started New Level"}),
            (std::vector<Event>{{"Player Started New Level", "LAVA"}}));
}

TEST(LevelManager, LoadMainMenuSceneWithoutInterstitialGoesThroughLoading) {
  // Makes the interstitial fail to load, so the way back to the menu has no ad to wait for.
  LevelWorld w(true, [](engine::AdScript& script, const game::AdSettings& units) {
    script.Load(units.interstitialUnit.For(true), engine::AdLoadOutcome::FailedToLoad);
  });
  auto level = w.Load({});
  w.Frames(1);
  // Opened directly instead of through toggleGameOverMenu, which would start a timer and send
  // records of its own.
  level.gameOver->SetActive(true);
  std::vector<std::string> loaded;
  // Connected after the level has loaded, so the list holds only the scenes that follow it.
  w.engine().scenes().sceneLoaded.Connect(
      [&](engine::Scene& s, engine::LoadSceneMode) { loaded.push_back(s.name()); });
  level.manager->LoadMainMenuScene();
  EXPECT_FALSE(level.gameOver->activeSelf());
  // 8 frames make 0.16 s and the 3 below bring it to 0.22 s, so the check for an ad has to fall
  // between the two.
  w.Seconds(0.16f);
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(w.Events({"Checking Interstitial Ad"}).empty());
  w.Seconds(0.06f);
  EXPECT_EQ(w.Events({"Checking Interstitial Ad"}),
            (std::vector<Event>{{"Checking Interstitial Ad", "False"}}));
  ASSERT_TRUE(w.game.RunUntilScene("Menu", 60));
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loading", "Menu"}));
  EXPECT_EQ(game::LoadingManager::sceneToLoad(), "Menu");
}

TEST(LevelManager, TimersDieWithTheLevel) {
  LevelWorld w;
  auto level = w.Load({});
  w.Frames(1);
  // Together with the first wave, which has been pending since the start, these two calls leave
  // several timers running when the level goes.
  level.manager->toggleGameOverMenu();
  level.manager->LoadMainMenuScene();
  engine::ConsoleCapture console;
  // The level goes before any of its timers fires: no bots, no records, no menu load.
  w.engine().scenes().Register("Empty", [](engine::Scene&) {});
  w.engine().scenes().LoadSceneNow("Empty");
  // Longer than the longest of the delays, the 2 s of the first wave, so a surviving timer would
  // have fired by now.
  w.Seconds(3);
  EXPECT_TRUE(LevelWorld::Bots().empty());
  EXPECT_TRUE(w.Events({"Player Opened GameOverMenu", "Checking Interstitial Ad"}).empty());
  EXPECT_EQ(w.engine().scenes().GetActiveScene()->name(), "Empty");
  for (const auto& line : console.Lines())
    EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
}

TEST(LevelManager, SettingsTogglesStoreAndRecordLikeTheMenus) {
  LevelWorld w;
  auto level = w.Load({});
  w.Frames(1);
  // The expected values are worked out from these, so the test holds whatever the defaults are.
  // They must be read before the first toggle.
  const bool fps = game::AutoHostClient::fpsEnabled();
  const bool vibration = game::AutoHostClient::vibrationEnabled();
  level.manager->ToggleFps();
  EXPECT_EQ(w.game.store->GetInt("fpsEnabled-1"), fps ? 0 : 1);
  level.manager->ToggleFps();
  EXPECT_EQ(game::AutoHostClient::fpsEnabled(), fps);
  EXPECT_EQ(w.game.store->GetInt("fpsEnabled-1"), fps ? 1 : 0);
  level.manager->ToggleVibration();
  EXPECT_EQ(game::AutoHostClient::vibrationEnabled(), !vibration);
  EXPECT_EQ(w.game.store->GetInt("vibrationEnabled"), vibration ? 0 : 1);
  // Each record carries the value after its toggle: if fps was on, the first is False and the
  // second True.
  const std::string first = fps ? "False" : "True", second = fps ? "True" : "False";
  std::vector<Event> expected{{"Player Toggled Fps", first},
                              {"Player Toggled Fps", second},
                              {"Player Toggled Vibration", vibration ? "False" : "True"}};
  // Events returns sorted records, and which of the two fps values was sent first depends on the
  // start value.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(w.Events({"Player Toggled Fps", "Player Toggled Vibration"}), expected);
}

TEST(LevelManager, LanguageChangeIsLoggedWhileTheLevelLives) {
  LevelWorld w;
  w.Load({});
  w.Frames(1);
  engine::ConsoleCapture console;
  engine::Localization::Get().SetSelectedLocale("de");
  EXPECT_TRUE(console.Contains("newVal de"));
  w.engine().scenes().Register("Empty", [](engine::Scene&) {});
  w.engine().scenes().LoadSceneNow("Empty");
  // Drops what was logged while the level lived, so the last check sees only what the second
  // change of language causes.
  console.Clear();
  engine::Localization::Get().SetSelectedLocale("en");
  EXPECT_FALSE(console.Contains("newVal en"));
}

}  // namespace

namespace {

TEST(LevelManager, ALoadedInterstitialShowsInMenuInputAndItsCloseLoadsTheMenu) {
  // No ad script here, unlike the test without an interstitial, so the ad loads.
  LevelWorld w;
  auto level = w.Load({});
  w.Frames(1);
  std::vector<std::string> loaded;
  w.engine().scenes().sceneLoaded.Connect(
      [&](engine::Scene& s, engine::LoadSceneMode) { loaded.push_back(s.name()); });
  level.manager->LoadMainMenuScene();
  // The ad is checked for about 0.2 s after the call and then shows for 0.5 s, so at 0.3 s it is
  // still open.
  w.Seconds(0.3f);
  EXPECT_EQ(w.Events({"Checking Interstitial Ad", "Player Watching Ad"}),
            (std::vector<Event>{{"Checking Interstitial Ad", "True"},
                                {"Player Watching Ad", "InterstitialAd"}}));
  EXPECT_FALSE(engine::IsPlayInput(*level.eventSystem));
  EXPECT_TRUE(loaded.empty());  // the advertisement is on show
  // 120 frames are 2.4 s, room for the rest of the ad and the Loading scene; the default of 20
  // would be only 0.4 s.
  ASSERT_TRUE(w.game.RunUntilScene("Menu", 120));
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loading", "Menu"}));
}

}  // namespace
