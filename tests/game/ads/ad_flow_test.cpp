// The two advertisement managers over the simulated services, with every outcome scripted: what
// the gold, bonus and interstitial advertisements do when they load or not, are watched, closed
// early or fail to show; and which manager stays when a second one starts.
#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "engine/ui/input_modules.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ad_settings.h"
#include "game/ads/primary_ad_manager.h"
#include "game/core/event_manager.h"
#include "game/shell/loading_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tests/game/game_world.h"

using engine::AdLoadOutcome;
using engine::AdShowOutcome;
using game::AutoHostClient;
using game::BonusType;
using game::PrimaryAdManager;
using testing_support::GameWorld;

namespace {

// Loads finish without a wait and shows last half a second, short enough to end within the 40 or
// 60 frames the tests run after a show.
engine::SimulatedAdSettings InstantAds() {
  engine::SimulatedAdSettings s;
  s.loadSeconds = 0;
  s.rewardedSeconds = 0.5;
  s.interstitialSeconds = 0.5;
  return s;
}

// A level-like scene: the bus, the primary manager, an event system, and a recorder of every
// UPGRADE_PICKED_UP raise.
class AdWorld {
 public:
  // The services are installed before any scene exists, because the managers look for them when
  // they start. The casts reach the simulated classes, whose scripts, settings and request lists
  // the engine interfaces do not offer.
  AdWorld() {
    engine::InstallSimulatedAds(game.engine(), InstantAds());
    primary =
        dynamic_cast<engine::SimulatedPrimaryAds*>(&game.engine().Service<engine::PrimaryAds>());
    secondary = dynamic_cast<engine::SimulatedSecondaryAds*>(
        &game.engine().Service<engine::SecondaryAds>());
  }

  // Scripts `units` before the manager starts and loads the scene.
  void Start() {
    // Only loads the scene; a test must script load outcomes before calling this, since the
    // primary manager requests its advertisements as it starts.
    game.world.Load("Arena", [this](engine::Scene& s) {
      s.CreateObject("EventManager").AddComponent<game::EventManager>();
      s.CreateObject("Ads").AddComponent<PrimaryAdManager>();
      engine::Object& es = s.CreateObject("EventSystem");
      es.AddComponent<engine::EventSystem>();
      es.AddComponent<engine::StandaloneInputModule>();
      es.AddComponent<engine::InputSystemUIInputModule>();
      eventSystem = &es;
    });
    // Gives the components time to start and the instant loads time to finish, so tests can show
    // an advertisement right away.
    game.world.Frames(2);
    // The listener is added once the event manager is running. Each raise stores its bonus, so
    // both the number of raises and their order can be checked.
    game::EventManager::StartListening(game::Events::UPGRADE_PICKED_UP,
                                       game::Listener::Custom(this, 1, [this](game::ParamDict* p) {
                                         bonuses.push_back(game::Param<BonusType>(p, "bonusType"));
                                       }));
  }

  const game::AdSettings& units() { return game.engine().App<game::AdSettings>(); }

  GameWorld game;
  engine::SimulatedPrimaryAds* primary = nullptr;
  engine::SimulatedSecondaryAds* secondary = nullptr;
  // In menu input, as the level leaves it before it asks for the advertisement.
  engine::Object& MenuInput() {
    // The switch happens on every call, so passing MenuInput() as an argument puts the scene in
    // menu input just before the show. Play input afterwards can then only come from the bonus
    // flow.
    engine::SwitchToMenuInput(*eventSystem);
    return *eventSystem;
  }
  bool PlayInput() { return engine::IsPlayInput(*eventSystem); }
  // A Ref and not a plain pointer, since the scene owns the object.
  engine::Ref<engine::Object> eventSystem;
  std::vector<BonusType> bonuses;
};

enum class Kind { Gold, Bonus, Interstitial };

// One scripted advertisement and everything it may change: gold, the bonus raise, the scene and
// the console. Fields left empty are checked too, for example no bonus means that no raise may
// happen.
struct OutcomeCase {
  const char* name;
  Kind kind;
  AdLoadOutcome load;
  std::optional<AdShowOutcome> show;  // none: the load failed, nothing to show
  int goldAfter;                      // from 0
  std::optional<BonusType> bonus;     // the one UPGRADE_PICKED_UP raise, if any
  bool menuLoads;
  const char* line;  // a console line the outcome must write, if any
};

// The kinds treat failure differently. A bonus advertisement that fails still raises NONE, so the
// waiting level can go on, while gold simply pays nothing. An interstitial that fails to show
// still leads to the menu, but one that never loaded leaves the scene as it is.
const OutcomeCase kOutcomes[] = {
    {"GoldWatched", Kind::Gold, AdLoadOutcome::Loaded, AdShowOutcome::Watched, 50, std::nullopt,
     false, "HandleRewardedAdRewarded event received for 1 Reward"},
    {"GoldClosedEarly", Kind::Gold, AdLoadOutcome::Loaded, AdShowOutcome::ClosedEarly, 0,
     std::nullopt, false, "HandleRewardedAdClosed event received"},
    {"GoldFailedToShow", Kind::Gold, AdLoadOutcome::Loaded, AdShowOutcome::FailedToShow, 0,
     std::nullopt, false, "HandleRewardedAdFailedToShow event received: The ad failed to play."},
    {"GoldFailedToLoad", Kind::Gold, AdLoadOutcome::FailedToLoad, std::nullopt, 0, std::nullopt,
     false, nullptr},
    {"BonusWatched", Kind::Bonus, AdLoadOutcome::Loaded, AdShowOutcome::Watched, 0,
     BonusType::HEALTH_RESTORE, false, "upg picked"},
    {"BonusClosedEarly", Kind::Bonus, AdLoadOutcome::Loaded, AdShowOutcome::ClosedEarly, 0,
     BonusType::NONE, false, "HandleRewardedAdClosedBonus event received"},
    {"BonusFailedToShow", Kind::Bonus, AdLoadOutcome::Loaded, AdShowOutcome::FailedToShow, 0,
     BonusType::NONE, false,
     "HandleRewardedAdFailedToShowBonus event received: The ad failed to play."},
    {"BonusFailedToLoad", Kind::Bonus, AdLoadOutcome::FailedToLoad, std::nullopt, 0,
     BonusType::NONE, false, nullptr},
    {"InterstitialWatched", Kind::Interstitial, AdLoadOutcome::Loaded, AdShowOutcome::Watched, 0,
     std::nullopt, true, "Interstitial ad closed."},
    {"InterstitialFailedToShow", Kind::Interstitial, AdLoadOutcome::Loaded,
     AdShowOutcome::FailedToShow, 0, std::nullopt, true, "Interstitial ad failed to show."},
    {"InterstitialFailedToLoad", Kind::Interstitial, AdLoadOutcome::FailedToLoad, std::nullopt, 0,
     std::nullopt, false, "Interstitial ad failed to load with error: No fill."},
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the
// bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class AdOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// Scripts one unit, starts the level, shows the advertisement through the manager and lets the
// frames run. All effects are then compared with the table, including those that must not happen.
TEST_P(AdOutcome, EndsAsScripted) {
  const OutcomeCase& c = GetParam();
  AdWorld w;
  // Picks the test unit of each pair in the settings, which is the one the manager requests here;
  // a script for another unit would have no effect.
  const bool test = true;
  const std::string unit = c.kind == Kind::Gold    ? w.units().goldRewardedUnit.For(test)
                           : c.kind == Kind::Bonus ? w.units().bonusRewardedUnit.For(test)
                                                   : w.units().interstitialUnit.For(test);
  w.primary->script().Load(unit, c.load);
  if (c.show) w.primary->script().Show(unit, *c.show);
  // Capturing begins before Start because load failures are reported while the manager starts.
  engine::ConsoleCapture console;
  w.Start();
  PrimaryAdManager* m = PrimaryAdManager::Instance();
  ASSERT_NE(m, nullptr);
  const bool loaded = c.load == AdLoadOutcome::Loaded;
  switch (c.kind) {
    case Kind::Gold:
      EXPECT_EQ(PrimaryAdManager::IsGoldAdLoaded(), loaded);
      m->ShowRewardedAd();
      break;
    case Kind::Bonus: {
      EXPECT_EQ(PrimaryAdManager::IsBonusAdLoaded(), loaded);
      // The manager receives a pointer to this local dictionary. For a failed show it raises NONE,
      // which must come from its own copy of the parameters.
      game::ParamDict chosen{{"bonusType", BonusType::HEALTH_RESTORE}};
      m->ShowRewardedAdWithParams(&chosen, &w.MenuInput());
      // The caller's dictionary is the caller's: never rewritten to NONE.
      EXPECT_EQ(std::any_cast<BonusType>(chosen["bonusType"]), BonusType::HEALTH_RESTORE);
      break;
    }
    case Kind::Interstitial:
      EXPECT_EQ(PrimaryAdManager::IsInterstitialAdLoaded(), loaded);
      // With no advertisement loaded this call may only write the "not ready" line, which is
      // checked at once because nothing more will follow.
      m->ShowInterstitialAd();
      if (!loaded) {
        EXPECT_TRUE(console.Contains("Interstitial ad is not ready yet."));
      }
      break;
  }
  std::vector<std::string> scenes;
  // Connected after the level has loaded, so the list holds only scenes that the outcome itself
  // brings in.
  w.game.engine().scenes().sceneLoaded.Connect(
      [&](engine::Scene& s, engine::LoadSceneMode) { scenes.push_back(s.name()); });
  // Long enough for the half-second show, the reload that follows it and, for interstitials, the
  // way through the loading scene to the menu.
  w.game.world.Frames(60);

  EXPECT_EQ(AutoHostClient::GamePlayer().gold, c.goldAfter);
  // The player is stored only when gold was granted; the other outcomes must leave the store
  // without the key.
  EXPECT_EQ(w.game.store->HasKey("player"), c.goldAfter > 0);
  if (c.bonus) {
    // The comparison is with a list of one, so a second raise for the same advertisement fails as
    // well.
    EXPECT_EQ(w.bonuses, std::vector<BonusType>{*c.bonus});
    EXPECT_TRUE(w.PlayInput()) << "play input after the bonus flow";
    // Parameters left behind could be granted again by a later advertisement.
    EXPECT_FALSE(m->parametersToSend.has_value());
  } else {
    EXPECT_TRUE(w.bonuses.empty());
  }
  // The menu is reached through the "Loading" scene, which must come first, with the target
  // checked separately. The test for an empty list protects the call to front().
  EXPECT_EQ(!scenes.empty() && scenes.front() == "Loading", c.menuLoads);
  if (c.menuLoads) {
    EXPECT_EQ(game::LoadingManager::sceneToLoad(), "Menu");
  }
  if (c.line != nullptr) {
    EXPECT_TRUE(console.Contains(c.line)) << c.line;
  }
  if (c.show) {
    // A spent advertisement is replaced by a fresh one of its kind, loaded again.
    int requests = 0;
    // Adds 1 for each request of this unit. The first comes from the start and the second from the
    // replacement after the show; the menu's manager makes the third.
    for (const auto& r : w.primary->requests()) requests += r.unit == unit;
    // (The menu's own manager asks for another when the menu loads.)
    if (c.menuLoads) {
      EXPECT_EQ(requests, 3);
    } else {
      EXPECT_EQ(requests, 2);
    }
  }
  // Covers the requests of every kind, not only the one shown: each carries exactly the keyword
  // from the settings.
  for (const auto& r : w.primary->requests()) {
    EXPECT_EQ(r.request.keywords, std::vector<std::string>{w.units().keyword});
  }
}

INSTANTIATE_TEST_SUITE_P(Ads, AdOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimaryAds, GoldRewardStoresThePlayerAndShowsTheGold) {
  AdWorld w;
  w.Start();
  engine::Text* goldText = nullptr;
  // A menu's controller shows the gold; the reward refreshes it.
  w.game.engine().scenes().LoadSceneNow("Menu");
  // Lets the menu's controller and its own advertisement manager start before they are looked up.
  w.game.world.Frames(2);
  AutoHostClient* host = w.game.controller();
  ASSERT_NE(host, nullptr);
  goldText = host->goldText.get();
  ASSERT_NE(goldText, nullptr);
  w.game.world.Frames(5);
  // Fetched only after the menu has loaded, because its manager takes the place of the level's,
  // and a pointer taken earlier would refer to the old one.
  PrimaryAdManager* m = PrimaryAdManager::Instance();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(PrimaryAdManager::IsGoldAdLoaded());
  // Starting from 7 shows that the reward is added and not assigned: 7 + 50 = 57 in the player, in
  // the store and in the text.
  AutoHostClient::GamePlayer().gold = 7;
  w.primary->script().Show(w.units().goldRewardedUnit.test, AdShowOutcome::Watched);
  m->ShowRewardedAd();
  w.game.world.Frames(40);
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 57);
  // With "{}" as the fallback a missing key fails the comparison instead of breaking the parser.
  EXPECT_EQ(nlohmann::json::parse(w.game.store->GetString("player", "{}"))["gold"], 57);
  EXPECT_EQ(goldText->text, "57");
  // The next one is loaded again for the button.
  EXPECT_TRUE(PrimaryAdManager::IsGoldAdLoaded());
}

TEST(PrimaryAds, NoBonusAdvertisementWithoutParametersRaisesNothing) {
  AdWorld w;
  w.primary->script().Load(w.units().bonusRewardedUnit.test, AdLoadOutcome::FailedToLoad);
  w.Start();
  // Differs from the failed load in the table only by the null dictionary. With no bonus asked for
  // there is nothing to cancel, so NONE is not raised and menu input stays on.
  PrimaryAdManager::Instance()->ShowRewardedAdWithParams(nullptr, &w.MenuInput());
  w.game.world.Frames(5);
  EXPECT_TRUE(w.bonuses.empty());
  EXPECT_FALSE(w.PlayInput());
}

TEST(PrimaryAds, PlaceholderClosedEarlyGrantsNoBonusAndWatchedGrantsIt) {
  AdWorld w;
  // Without automatic closing the placeholder stays on the screen until its "Close" object is
  // tapped, so the test decides when the show ends.
  w.primary->settings().autoClose = false;
  w.primary->settings().rewardedSeconds = 5;
  w.Start();
  PrimaryAdManager* m = PrimaryAdManager::Instance();
  game::ParamDict chosen{{"bonusType", BonusType::DOUBLE_DAMAGE}};

  // Ten frames are far fewer than the five-second countdown needs, so the tap below counts as
  // closing early.
  m->ShowRewardedAdWithParams(&chosen, &w.MenuInput());
  w.game.world.Frames(10);
  ASSERT_TRUE(w.primary->placeholder().showing);
  engine::Object* close = engine::Object::Find("Close");
  ASSERT_NE(close, nullptr);
  w.game.Tap(*close);  // before the countdown ends
  w.game.world.Frames(3);
  EXPECT_FALSE(w.primary->placeholder().showing);
  EXPECT_EQ(engine::Object::Find("AdPlaceholder"), nullptr);
  // Closing early reports NONE, although the caller chose DOUBLE_DAMAGE.
  EXPECT_EQ(w.bonuses, std::vector<BonusType>{BonusType::NONE});

  // The closed advertisement has been replaced already, so the second show needs no new setup.
  ASSERT_TRUE(PrimaryAdManager::IsBonusAdLoaded());
  m->ShowRewardedAdWithParams(&chosen, &w.MenuInput());
  // The end of the countdown alone grants nothing; the bonus is raised only when the placeholder
  // is closed after it.
  w.game.world.Frames(300);  // past the 5 s countdown: nobody closed it yet
  EXPECT_EQ(w.bonuses.size(), 1u);
  w.game.Tap(*engine::Object::Find("Close"));
  w.game.world.Frames(3);
  EXPECT_EQ(w.bonuses, (std::vector<BonusType>{BonusType::NONE, BonusType::DOUBLE_DAMAGE}));
  EXPECT_TRUE(w.PlayInput());
}

TEST(PrimaryAds, InterstitialPlaceholderCannotBeClosedBeforeItsCountdown) {
  AdWorld w;
  w.primary->settings().autoClose = false;
  w.primary->settings().interstitialSeconds = 3;
  w.Start();
  PrimaryAdManager::Instance()->ShowInterstitialAd();
  w.game.world.Frames(5);
  ASSERT_TRUE(w.primary->placeholder().showing);
  // This tap comes within the three-second countdown and must be ignored. A rewarded placeholder
  // would close here and lose its reward.
  w.game.Tap(*engine::Object::Find("Close"));
  w.game.world.Frames(3);
  EXPECT_TRUE(w.primary->placeholder().showing);
  w.game.world.Frames(150);
  w.game.Tap(*engine::Object::Find("Close"));
  w.game.world.Frames(3);
  EXPECT_FALSE(w.primary->placeholder().showing);
  // Only the departure from the level is checked, since three frames after closing the active
  // scene may still be the loading one.
  EXPECT_NE(w.game.engine().scenes().GetActiveScene()->name(), "Arena");
}

TEST(AdManagers, NewestPrimaryWinsAndFirstSecondaryStays) {
  AdWorld w;
  w.Start();
  PrimaryAdManager* first = PrimaryAdManager::Instance();
  // Taken while the first manager is alive. Once its object is destroyed the Ref reads null, which
  // the plain pointer could not show.
  engine::Ref<engine::Object> firstObject(&first->object());
  game::AdManager* secondaryFirst = nullptr;
  engine::Scene* scene = w.game.engine().scenes().GetActiveScene();
  // The first secondary manager gets its frames before the rivals are created, so the order of
  // arrival is clear.
  secondaryFirst = &scene->CreateObject("Ads2").AddComponent<game::AdManager>();
  w.game.world.Frames(2);
  ASSERT_EQ(game::AdManager::Instance(), secondaryFirst);

  auto& second = scene->CreateObject("AdsAgain").AddComponent<PrimaryAdManager>();
  auto& secondarySecond = scene->CreateObject("Ads2Again").AddComponent<game::AdManager>();
  w.game.world.Frames(2);
  // The two managers follow opposite rules: a new primary takes over and the old object is
  // destroyed, while a new secondary leaves the first in place.
  EXPECT_EQ(PrimaryAdManager::Instance(), &second);
  EXPECT_EQ(firstObject.get(), nullptr);
  EXPECT_EQ(game::AdManager::Instance(), secondaryFirst);
  EXPECT_NE(game::AdManager::Instance(), &secondarySecond);
  EXPECT_EQ(w.secondary->gameId(), w.units().gameId);
  EXPECT_TRUE(w.secondary->IsInitialized());
}

// The secondary service's completions: only a completed "rewardedVideo" grants anything, and
// every completed placement is loaded again.
TEST(AdManagers, SecondaryCompletionsGrantOnlyTheRewardedPlacement) {
  AdWorld w;
  w.Start();
  engine::Scene* scene = w.game.engine().scenes().GetActiveScene();
  auto& m = scene->CreateObject("Ads2").AddComponent<game::AdManager>();
  w.game.world.Frames(2);
  // Both placements must be loaded by this one call, as the two checks below expect.
  m.LoadAd();
  w.game.world.Frames(2);
  ASSERT_TRUE(w.secondary->IsLoaded("rewardedVideo"));
  ASSERT_TRUE(w.secondary->IsLoaded("Interstitial_Android"));

  engine::ConsoleCapture console;
  // A completed interstitial pays no gold, but its placement is ready again afterwards.
  m.ShowInterstitialAd();
  w.game.world.Frames(40);
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 0);
  EXPECT_TRUE(w.secondary->IsLoaded("Interstitial_Android"));

  // Shown without bonus parameters, the rewarded placement pays the 50 gold and stores the player.
  m.ShowAd();
  w.game.world.Frames(40);
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 50);
  EXPECT_TRUE(w.game.store->HasKey("player"));

  game::ParamDict chosen{{"bonusType", BonusType::DOUBLE_DAMAGE}};
  // The same placement now pays with the chosen bonus and gold stays at 50, so one view never
  // gives both. The parameters are cleared once they are used.
  m.ShowRewardForBonusAd(&chosen);
  w.game.world.Frames(40);
  EXPECT_EQ(w.bonuses, std::vector<BonusType>{BonusType::DOUBLE_DAMAGE});
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 50);
  EXPECT_FALSE(m.parametersToSend.has_value());

  // Closed early, this service raises nothing at all, not even NONE as the primary one does. The
  // parameters are still dropped, so the next completed view cannot grant the old bonus.
  w.secondary->script().Show("rewardedVideo", AdShowOutcome::ClosedEarly);
  m.ShowRewardForBonusAd(&chosen);
  w.game.world.Frames(40);
  EXPECT_EQ(w.bonuses.size(), 1u);
  EXPECT_FALSE(m.parametersToSend.has_value());
  EXPECT_FALSE(w.secondary->IsLoaded("rewardedVideo"));
  // The early close did not load the placement again, so this show finds nothing ready and must
  // report the error.
  m.ShowAd();
  w.game.world.Frames(2);
  EXPECT_TRUE(console.Contains(
      "Error showing Ad Unit rewardedVideo: NOT_READY - The placement is not loaded."));
}

}  // namespace
