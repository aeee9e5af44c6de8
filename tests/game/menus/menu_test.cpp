// The main menu on the game's own content: buying spells and characters with enough and too
// little gold (what is stored, and the telemetry), the active slots, the high-score list and the
// name change against a loopback server, and the level slider's snapping and level start.
#include "content/sound_effects.h"
#include "content/sounds.h"
#include "engine/ads/ads.h"
#include "engine/core/console.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "engine/platform/memory_store.h"
#include "engine/render/quality.h"
#include "engine/ui/ui.h"
#include "game/core/spell.h"
#include "game/menus/character_manager.h"
#include "game/menus/fps_script.h"
#include "game/menus/main_menu_manager.h"
#include "game/menus/swipe.h"
#include "game/shell/loading_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

using game::AutoHostClient;
using game::MainMenuManager;
using game::SpellType;
using testing_support::GameWorld;
using testing_support::HttpTestRequest;
using testing_support::HttpTestResponse;
using testing_support::LoopbackHttpServer;

// [SECTION] Spell shop
// [SECTION] Panels and the gold advertisement
// [SECTION] Characters
// [SECTION] High scores and the name
// [SECTION] Level slider
// [SECTION] Frame rate

namespace {

using Event = std::pair<std::string, std::optional<std::string>>;

// Puts expected records into the order that Menu::Events returns: by name, then by info, where a
// missing info comes before any text. Without it an expectation would depend on how it was typed.
std::vector<Event> Sorted(std::vector<Event> events) {
  std::sort(events.begin(), events.end());
  return events;
}

// Counts the writes per key that reach the game's store.
class CountingStore final : public engine::KeyValueStore {
 public:
  /// Takes over what `from` holds under the profile's keys.
  explicit CountingStore(const engine::KeyValueStore& from) {
    // Copies straight into the inner store, so that taking the profile over does not count as
    // writes. A key missing from this list is not carried over.
    for (const char* k : {"playerSpells", "playerLevels-1", "playerChars", "player", "playerName",
                          "fpsEnabled-1", "vibrationEnabled", "Energy"}) {
      // An absent key would answer both fallbacks below and so be copied as an integer.
      if (!from.HasKey(k)) continue;
      const std::string text = from.GetString(k, "\x01");
      // Tells integers from strings by asking twice with different fallbacks. If both come back,
      // the key holds no string and is read as an integer. One question would not do, since a
      // stored string could equal the first fallback.
      if (text == "\x01" && from.GetString(k, "\x02") == "\x02") {
        mInner.SetInt(k, from.GetInt(k));
      } else {
        mInner.SetString(k, text);
      }
    }
  }
  // Indexing a key that was never written gives 0, so a test can compare with 0 directly.
  std::map<std::string, int> writes;
  // Writes made through this reference are not counted.
  engine::MemoryStore& inner() { return mInner; }

 protected:
  // Makes the same two-fallback check as the constructor, so that a value keeps its type on the
  // way out.
  std::optional<Value> Read(std::string_view key) const override {
    if (!mInner.HasKey(key)) return std::nullopt;
    const std::string text = mInner.GetString(key, "\x01");
    if (text == "\x01" && mInner.GetString(key, "\x02") == "\x02") return mInner.GetInt(key);
    return text;
  }
  // Counts the call, not the change: writing the same value again adds one more, which is how a
  // test notices a double save.
  void WriteString(std::string_view key, std::string_view value) override {
    ++writes[std::string(key)];
    mInner.SetString(key, value);
  }
  void WriteInt(std::string_view key, int value) override {
    ++writes[std::string(key)];
    mInner.SetInt(key, value);
  }
  // Erasing is passed on without being counted.
  bool Erase(std::string_view key) override { return mInner.DeleteKey(key); }

 private:
  engine::MemoryStore mInner;
};

// Holds the server's answers until the test lets them through, so that "the menu goes on before
// the answer" does not depend on how fast the machine is.
class AnswerGate {
 public:
  void WaitOpen() {
    std::unique_lock lock(mMutex);
    // Bounded, so that a test that never lets an answer through still ends.
    mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mOpen; });
  }
  void Set(bool open) {
    {
      std::lock_guard lock(mMutex);
      mOpen = open;
    }
    mChanged.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mOpen = false;
};

// The started menu, online against a loopback endpoint that records telemetry and answers the
// high-score request with `highScores` once `Answered()` lets it.
class Menu {
 public:
  /// `ads`: the simulated advertising services, answering loads after half a second.
  explicit Menu(std::string highScores = "[]", bool ads = false)
      : server([gate = gate, body = std::move(highScores)](const HttpTestRequest& r) {
          HttpTestResponse out;
          if (r.target.rfind("/api/highScore", 0) == 0) {
            gate->WaitOpen();
            out.body = body;
          }
          return out;
        }),
        game(Settings(server)) {
    if (ads) {
      engine::SimulatedAdSettings a;
      a.loadSeconds = 0.5;
      a.rewardedSeconds = 0.5;
      engine::InstallSimulatedAds(game.engine(), a);
    }
    EXPECT_TRUE(game.StartGame());
    game.controller()->isOnline = true;  // the loopback endpoint speaks HTTP only
    auto counting = std::make_unique<CountingStore>(*game.store);
    store = counting.get();
    game.store = &counting->inner();
    game.engine().SetService<engine::KeyValueStore>(std::move(counting));
    menu = engine::Object::FindWithTag("MainMenuManager")->GetComponent<MainMenuManager>();
  }
  ~Menu() { gate->Set(true); }  // a held answer must not hold up the server's stop

  // Static because it runs in the initialiser list, before the menu is built. It changes just the
  // server address of the closed-port settings.
  static game::Settings Settings(const LoopbackHttpServer& s) {
    game::Settings out = testing_support::ClosedPortSettings();
    out.serverUrl = s.BaseUrl();
    return out;
  }

  // Telemetry since the last call, sorted: each record goes out on its own task, so records of
  // one action may arrive in either order. Calls between actions keep the actions apart.
  std::vector<Event> Events() {
    // The records are sent by tasks, so these have to finish before the server's list is complete.
    game.engine().tasks().WaitIdle();
    const auto requests = server.Requests();
    std::vector<Event> out;
    // Starts after the requests seen by the last call. Requests other than telemetry are skipped
    // here but still counted as seen.
    for (std::size_t i = mSeen; i < requests.size(); ++i) {
      if (requests[i].target != "/api/logInfo") continue;
      const auto j = nlohmann::json::parse(requests[i].body);
      out.emplace_back(j["eventType"].get<std::string>(),
                       j["eventInfo"].is_null()
                           ? std::nullopt
                           : std::optional<std::string>(j["eventInfo"].get<std::string>()));
    }
    // Uses the size of the copy just read, not of the server's current list, so a request that
    // arrives meanwhile is left for the next call.
    mSeen = requests.size();
    std::sort(out.begin(), out.end());
    return out;
  }
  // Covers the requests since the server started, in the server's order, and does not wait for
  // tasks. Call Events first if a request may still be on its way.
  std::vector<std::string> Targets(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) {
      if (r.target.rfind(prefix, 0) == 0) out.push_back(r.target);
    }
    return out;
  }

  // `path` from the first object (active or not) under the canvas named like its first part.
  engine::Object& Find(const std::string& path) {
    const std::string first = path.substr(0, path.find('/'));
    engine::Object* root = nullptr;
    engine::Object::Find("Canvas")->ForEachInSubtree([&](engine::Object& o) {
      if (root == nullptr && o.name() == first) root = &o;
    });
    EXPECT_NE(root, nullptr) << path;
    if (path.find('/') == std::string::npos) return *root;
    engine::Transform* t = root->transform().Find(path.substr(path.find('/') + 1));
    EXPECT_NE(t, nullptr) << path;
    return t->object();
  }
  void Tap(const std::string& path) {
    game.Tap(Find(path));
    game.world.Frames(1);
  }
  /// Lets the requests under way answer, then runs the frame that hands their answers over.
  void Answered() {
    gate->Set(true);
    game.engine().tasks().WaitIdle();
    game.world.Frames(1);
    gate->Set(false);
  }
  std::shared_ptr<game::Spell> Spell(SpellType t) {
    return game.engine().resources().LoadShared<game::Spell>(std::string("Spells/") +
                                                             kFolders.at(t) + "/" + kFolders.at(t));
  }

  inline static const std::map<SpellType, const char*> kFolders = {
      {SpellType::FIREBALL, "Fireball"},
      {SpellType::FROSTBOLT, "Frostbolt"},
      {SpellType::FROSTNOVA, "Frostnova"},
      {SpellType::LIGHTNING, "Lightning"},
      {SpellType::METEOR, "Meteor"}};

  std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();
  LoopbackHttpServer server;
  GameWorld game;
  CountingStore* store = nullptr;
  MainMenuManager* menu = nullptr;

 private:
  std::size_t mSeen = 0;
};

// [SECTION] Spell shop

struct PurchaseCase {
  const char* name;
  int gold;
  bool bought;
};
// The two sides of the price limit: 150 gold buys the spell and leaves 0, 149 buys nothing and
// stays 149.
const PurchaseCase kPurchases[] = {{"ExactlyThePrice", 150, true}, {"OneGoldShort", 149, false}};

class SpellPurchase : public ::testing::TestWithParam<PurchaseCase> {};

TEST_P(SpellPurchase, NeedsThePriceAndStoresOnce) {
  const PurchaseCase& c = GetParam();
  Menu m;
  AutoHostClient::GamePlayer().gold = c.gold;
  m.Events();
  m.Tap("SpellList");  // nothing: the list is hidden
  m.Find("SpellList").SetActive(true);
  m.Tap("SpellList/FROSTNOVA");
  EXPECT_EQ(m.Events(), Sorted({{"Player Opened SpellDetail", "NotPurchasedFROSTNOVA"}}));
  EXPECT_TRUE(m.Find("SpellDetailPanel/SpellBuyButton").activeSelf());
  EXPECT_FALSE(m.Find("SpellDetailPanel/SpellUseButton").activeSelf());
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellBuyButton/Amount").GetComponent<engine::Text>()->text,
            "Buy (150 gold)");
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellName").GetComponent<engine::Text>()->text, "Frost nova");
  EXPECT_TRUE(m.Find("SpellDetailPanel/SpellImage/Mask/Lock").activeSelf());

  m.Tap("SpellDetailPanel/SpellBuyButton");
  std::vector<Event> expected{{"Player Attempt UnlockSpell", "FROSTNOVA"}};
  if (c.bought) expected.push_back({"Player UnlockSpell", "FROSTNOVA"});
  EXPECT_EQ(m.Events(), Sorted(expected));
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, c.bought ? 0 : c.gold);
  const auto& owned = AutoHostClient::PlayerSpells();
  EXPECT_EQ(std::count(owned.begin(), owned.end(), SpellType::FROSTNOVA), c.bought ? 1 : 0);
  EXPECT_EQ(m.store->writes["player"], c.bought ? 1 : 0);
  EXPECT_EQ(m.store->writes["playerSpells"], c.bought ? 1 : 0);
  if (c.bought) {
    EXPECT_EQ(nlohmann::json::parse(m.game.store->GetString("player", ""))["gold"], 0);
    EXPECT_EQ(m.game.store->GetString("playerSpells", ""), "[1,2,3]");
    EXPECT_EQ(m.Find("GoldText").GetComponent<engine::Text>()->text, "0");
  }
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellUseButton").activeSelf(), c.bought);
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellBuyButton").activeSelf(), !c.bought);
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellImage/Mask/Lock").activeSelf(), !c.bought);
}

INSTANTIATE_TEST_SUITE_P(Shop, SpellPurchase, ::testing::ValuesIn(kPurchases),
                         [](const auto& info) { return std::string(info.param.name); });

// The slots show what ActiveSpells holds from the first frame, although the menu controller is
// created before the application controller fills the two defaults.
TEST(ActiveSlots, ShowTheDefaultsAndEmptyAndRefillOnTap) {
  Menu m;
  auto sprite = [&](int k) {
    return m.Find("ActiveSpells/Spell" + std::to_string(k) + "/Mask/Image")
        .GetComponent<engine::Image>()
        ->sprite;
  };
  // The scene numbers the slots from 1 and ActiveSpells from 0, so Spell1 shows entry 0. An empty
  // slot shows the "slot_add" icon.
  EXPECT_EQ(sprite(1), "icon_fireball");
  EXPECT_EQ(sprite(2), "icon_frostbolt");
  EXPECT_EQ(sprite(3), "slot_add");
  m.Events();

  m.Tap("ActiveSpells/Spell1/Mask/Image");  // filled: emptied
  EXPECT_EQ(m.Events(), Sorted({{"IsGamePlayable", "True"}, {"Player Deactivated Spell", "NONE"}}));
  EXPECT_EQ(AutoHostClient::ActiveSpells()[0], nullptr);
  EXPECT_EQ(sprite(1), "slot_add");
  // Empties the last filled slot. Without an active spell the start button is disabled and the
  // menu says why.
  m.Tap("ActiveSpells/Spell2/Mask/Image");
  m.Events();
  EXPECT_EQ(m.Find("PlayInfoText").GetComponent<engine::Text>()->text,
            "You must choose an active spell");
  EXPECT_FALSE(m.Find("StartButton").GetComponent<engine::Button>()->interactable);

  m.Tap("ActiveSpells/Spell2/Mask/Image");  // empty: opens the list
  EXPECT_EQ(m.Events(),
            Sorted({{"IsGamePlayable", "True"}, {"Player Opened SpellMenu", std::nullopt}}));
  EXPECT_TRUE(m.Find("SpellList").activeSelf());
  m.Tap("SpellList/FROSTBOLT");
  m.Tap("SpellDetailPanel/SpellUseButton");
  EXPECT_EQ(m.Events(), Sorted({{"Player Opened SpellDetail", "Purchased FROSTBOLT"},
                                {"IsGamePlayable", "True"},
                                {"Player Activated Spell", "FROSTBOLT"}}));
  // The first empty slot is slot 0.
  EXPECT_EQ(AutoHostClient::ActiveSpells()[0]->spellType, SpellType::FROSTBOLT);
  // Frostbolt was in the second slot before and now shows in the first, since the tapped slot does
  // not decide where a spell goes.
  EXPECT_EQ(sprite(1), "icon_frostbolt");
  EXPECT_FALSE(m.Find("SpellList").activeSelf());
  EXPECT_FALSE(m.Find("SpellDetailPanel").activeSelf());
  EXPECT_TRUE(m.Find("StartButton").GetComponent<engine::Button>()->interactable);
}

struct UseCase {
  const char* name;
  // An empty optional is an empty slot. Both lists need three entries, as the test indexes 0 to 2.
  std::vector<std::optional<SpellType>> before;
  std::vector<std::optional<SpellType>> after;
};
// In the first row Meteor goes into entry 1, the gap, and its neighbours stay. In the second there
// is no gap, so Meteor is not placed and no spell is replaced.
const UseCase kUses[] = {
    {"IntoTheMiddleGap",
     {SpellType::FIREBALL, std::nullopt, SpellType::FROSTBOLT},
     {SpellType::FIREBALL, SpellType::METEOR, SpellType::FROSTBOLT}},
    {"AllFilledChangesNothing",
     {SpellType::FIREBALL, SpellType::FROSTBOLT, SpellType::LIGHTNING},
     {SpellType::FIREBALL, SpellType::FROSTBOLT, SpellType::LIGHTNING}},
};

class UseSpell : public ::testing::TestWithParam<UseCase> {};

TEST_P(UseSpell, TakesTheFirstEmptySlot) {
  const UseCase& c = GetParam();
  Menu m;
  auto& slots = AutoHostClient::ActiveSpells();
  // Fills the slots and the opened spell directly, so the test covers SetActiveSpell without the
  // taps that normally lead to it.
  for (std::size_t i = 0; i < 3; ++i) slots[i] = c.before[i] ? m.Spell(*c.before[i]) : nullptr;
  m.menu->openedSpell = m.Spell(SpellType::METEOR);
  m.Find("SpellList").SetActive(true);
  m.menu->SetActiveSpell();
  for (std::size_t i = 0; i < 3; ++i) {
    const auto got = slots[i] ? std::optional<SpellType>(slots[i]->spellType) : std::nullopt;
    EXPECT_EQ(got, c.after[i]) << "slot " << i;
  }
  // The list closes in both rows, even when no slot was free.
  EXPECT_FALSE(m.Find("SpellList").activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Shop, UseSpell, ::testing::ValuesIn(kUses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpellDetail, AnOwnedSpellInASlotHasADisabledUseButton) {
  Menu m;
  m.Find("SpellList").SetActive(true);
  m.Tap("SpellList/FIREBALL");
  EXPECT_TRUE(m.Find("SpellDetailPanel/SpellUseButton").activeSelf());
  EXPECT_FALSE(
      m.Find("SpellDetailPanel/SpellUseButton").GetComponent<engine::Button>()->interactable);
  EXPECT_FALSE(m.Find("SpellDetailPanel/SpellImage/Mask/Lock").activeSelf());
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellName").GetComponent<engine::Text>()->text, "Fireball");
  EXPECT_EQ(m.Find("SpellDetailPanel/SpellDescription").GetComponent<engine::Text>()->text,
            "A ball of fire that bursts on the first enemy it meets.");
  EXPECT_TRUE(m.Find("SpellList/FIREBALL/Selected").activeSelf());
  EXPECT_FALSE(m.Find("SpellList/METEOR/Selected").activeSelf());
  // A tap on nothing closes the open panels.
  m.game.world.Frames(1);
  engine::UiSystem::Get().input().Tap({5, 540});
  m.game.world.Frames(1);
  EXPECT_FALSE(m.Find("SpellDetailPanel").activeSelf());
  EXPECT_FALSE(m.Find("SpellList").activeSelf());
}

// [SECTION] Panels and the gold advertisement

// What a new player reads on the menu: every bar, tile and card says what it is.
TEST(MenuLabels, BarsTilesAndCardsSayWhatTheyAre) {
  Menu m;
  const struct {
    const char* path;
    const char* text;
  } kLabels[] = {
      {"EnergyLabel", "Energy"},
      {"TimerLabel", "Next energy in"},
      {"SpellList/FROSTNOVA/Name", "Frost nova"},
      {"SpellList/FROSTNOVA/Price", "150 gold"},
      {"SpellList/FIREBALL/Price", "Free"},
      {"SpellList/POISONBOLT/Name", "Poison bolt"},
      {"WarriorCard/Lock/Price", "Warrior - 200 gold"},
  };
  for (const auto& l : kLabels) {
    EXPECT_EQ(m.Find(l.path).GetComponent<engine::Text>()->text, l.text) << l.path;
  }
  // The lock hides the card's own name, and a tile's name strip the caption of its icon picture:
  // no second label shows through either.
  EXPECT_EQ(m.Find("WarriorCard/Lock").GetComponent<engine::Image>()->color.a, 1.0f);
  EXPECT_EQ(m.Find("SpellList/FROSTNOVA/Caption").GetComponent<engine::Image>()->color.a, 1.0f);
  EXPECT_GT(m.Find("SpellList/FROSTNOVA/PriceStrip").GetComponent<engine::Image>()->color.a, 0.5f);
  // A toggle that is off still shows its empty box.
  for (const char* toggle : {"FpsToggle/Box", "VibrationToggle/Box"}) {
    EXPECT_GT(m.Find(toggle).GetComponent<engine::Image>()->color.a, 0.5f) << toggle;
  }
}

TEST(MenuPanels, OpenAndCloseWithTheirEvents) {
  Menu m;
  m.Events();
  m.Tap("SettingsButton");
  EXPECT_EQ(m.Events(), Sorted({{"Player ToggleSettingsMenu", "True"}}));
  EXPECT_TRUE(m.Find("SettingsMenu").activeSelf());
  m.Tap("SettingsMenu/AboutButton");
  // Opening the about panel also closes the settings, but there is one record, for the panel that
  // opened.
  EXPECT_EQ(m.Events(), Sorted({{"Player ToggleAboutGamePanel", "True"}}));
  EXPECT_FALSE(m.Find("SettingsMenu").activeSelf());
  EXPECT_TRUE(m.Find("AboutPanel").activeSelf());
  m.Tap("AboutPanel/CloseButton");
  EXPECT_EQ(m.Events(), Sorted({{"Player ToggleAboutGamePanel", "False"}}));
  EXPECT_FALSE(m.Find("AboutPanel").activeSelf());

  m.Tap("LevelsButton");
  EXPECT_EQ(m.Events(), Sorted({{"Player Toggled Level Slider", "True"}}));
  EXPECT_FALSE(m.Find("MainMenu").activeSelf());
  EXPECT_FALSE(m.Find("Characters").activeInHierarchy());
  engine::Object& slider = m.Find("LevelSelection");
  EXPECT_TRUE(slider.activeSelf());
  EXPECT_LT(slider.transform().localScale().x, 0.5f);  // grows from 0 over 0.3 s
  // Twenty frames are enough for the growth to finish, so the scale is then exactly 1.
  m.game.world.Frames(20);
  EXPECT_FLOAT_EQ(slider.transform().localScale().x, 1);
  m.Tap("LevelSelection/BackButton");
  EXPECT_EQ(m.Events(), Sorted({{"Player Toggled Level Slider", "False"}}));
  EXPECT_TRUE(m.Find("MainMenu").activeSelf());
  EXPECT_TRUE(m.Find("Characters").activeSelf());
  EXPECT_FALSE(slider.activeSelf());
}

// The colour button opens swatches: a tap dresses the menu avatar, stores the colour and marks
// the swatch; the next menu start puts the stored colour back, and the level's player wears it.
TEST(ColourPicker, ASwatchDressesTheAvatarIsStoredAndWornInTheLevel) {
  Menu m;
  m.Tap("ColorButton");
  ASSERT_TRUE(m.Find("ColorPicker").activeSelf());
  auto shirt = [] {
    const auto* avatar = engine::Object::Find("MenuAvatar")->GetComponent<engine::Avatar>();
    const engine::ColorRecord* r = avatar->AppliedColor("Shirt");
    return r == nullptr || r->channels.empty()
               ? std::optional<std::string>()
               : std::optional(engine::ColorToHexRGBA(r->channels[0].color));
  };
  EXPECT_EQ(shirt(), std::nullopt);
  // Colours compare in their stored form: read back, a colour is rounded to 8 bits a channel.
  auto hex = [&](const std::string& swatch) {
    return engine::ColorToHexRGBA(m.Find(swatch).GetComponent<engine::Image>()->color);
  };
  for (const char* swatch : {"ColorPicker/Swatch1", "ColorPicker/Swatch4"}) {
    m.Tap(swatch);
    EXPECT_EQ(shirt(), hex(swatch)) << swatch;
    EXPECT_EQ(m.game.store->GetString("playerColor-1", ""), "#" + hex(swatch));
    EXPECT_TRUE(m.Find(std::string(swatch) + "/Selected").activeSelf()) << swatch;
    EXPECT_TRUE(m.Find("ColorPicker").activeSelf());  // a tap on a swatch keeps the picker open
  }
  EXPECT_FALSE(m.Find("ColorPicker/Swatch1/Selected").activeSelf());
  const std::string picked = hex("ColorPicker/Swatch4");

  ASSERT_TRUE(m.game.StartGame());
  EXPECT_EQ(shirt(), picked);
  EXPECT_TRUE(m.Find("ColorPicker/Swatch4/Selected").activeSelf());
  EXPECT_EQ(engine::ColorToHexRGBA(m.game.controller()->m_FlexibleColorPicker->color), picked);

  // The player wears it in the level too.
  m.game.controller()->LoadPlayGroundScene("Lava");
  ASSERT_TRUE(m.game.RunUntilScene("Lava", 60));
  m.game.world.Frames(1);  // the player, made as the level starts, starts a frame later
  const auto* worn = engine::Object::FindWithTag("Player")->GetComponent<engine::Avatar>();
  ASSERT_NE(worn->AppliedColor("Shirt"), nullptr);
  EXPECT_EQ(engine::ColorToHexRGBA(worn->AppliedColor("Shirt")->channels[0].color), picked);
}

// Settings: the two volume sliders reach what plays at once and are stored; the quality toggle
// is stored and handed to the window; the next menu shows what was stored.
TEST(SettingsPanel, VolumesAndQualityApplyAtOnceAndAreKept) {
  GameWorld game;
  game.engine().App<engine::RunMode>().batchMode = false;  // the music plays
  game.store->SetInt("effectsVolume", 40);
  ASSERT_TRUE(game.StartGame());
  testing_support::FakeAudio& audio = *game.audio;
  ASSERT_FALSE(audio.played.empty());
  auto clip = [&](const char* path) {
    return game.engine().resources().LoadShared<engine::AudioClip>(path)->name();
  };
  ASSERT_EQ(audio.played[0], clip(content::kMenuMusic));
  const float musicAtFull = audio.volumes[0];
  EXPECT_GT(musicAtFull, 0);
  auto find = [](const std::string& path) -> engine::Object& {
    engine::Object* panel = nullptr;  // shown or not
    engine::Object::Find("Canvas")->ForEachInSubtree([&](engine::Object& o) {
      if (panel == nullptr && o.name() == "SettingsMenu") panel = &o;
    });
    engine::Transform* t = panel->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t->object();
  };
  auto text = [&](const std::string& path) {
    return find(path).GetComponent<engine::Text>()->text;
  };
  game.Tap(*engine::Object::Find("SettingsButton"));
  game.world.Frames(1);
  ASSERT_TRUE(engine::Object::Find("SettingsMenu")->activeSelf());
  // The stored effects volume, shown; the click of the settings button played at it.
  EXPECT_EQ(find("EffectsVolume").GetComponent<engine::Slider>()->value(), 40);
  EXPECT_EQ(text("EffectsValue"), "40%");
  EXPECT_EQ(text("MusicValue"), "100%");
  EXPECT_EQ(audio.played.back(), clip(content::kClickSound));
  const float clickAt40 = audio.volumes.back();

  // A tap a quarter along the music slider.
  const engine::Rect bar = engine::ScreenRectOf(find("MusicVolume"));
  engine::UiSystem::Get().input().Tap({bar.x + bar.width * 0.25f, bar.center().y});
  game.world.Frames(1);
  EXPECT_EQ(game.store->GetInt("musicVolume"), 25);
  EXPECT_EQ(text("MusicValue"), "25%");
  EXPECT_FLOAT_EQ(audio.volumes[0], musicAtFull * 0.25f);  // the playing music, at once
  find("EffectsVolume").GetComponent<engine::Slider>()->SetValue(80);
  EXPECT_EQ(game.store->GetInt("effectsVolume"), 80);
  game.Tap(find("CloseButton"));
  game.world.Frames(1);
  EXPECT_FLOAT_EQ(audio.volumes.back(), clickAt40 * 2);

  // Graphics quality: high until the player turns it off.
  game.Tap(*engine::Object::Find("SettingsButton"));
  game.world.Frames(1);
  auto* quality = find("QualityToggle").GetComponent<engine::Toggle>();
  EXPECT_TRUE(quality->isOn());
  game.Tap(find("QualityToggle"));
  game.world.Frames(1);
  EXPECT_EQ(game.store->GetString("GraphicsQuality", ""), "low");
  EXPECT_EQ(game.engine().App<engine::render::QualityRequest>().picked,
            engine::render::RenderQuality::Low);

  ASSERT_TRUE(game.StartGame());
  EXPECT_EQ(find("MusicVolume").GetComponent<engine::Slider>()->value(), 25);
  EXPECT_EQ(text("MusicValue"), "25%");
  EXPECT_EQ(text("EffectsValue"), "80%");
  EXPECT_FALSE(find("QualityToggle").GetComponent<engine::Toggle>()->isOn());
  EXPECT_FLOAT_EQ(audio.volumes.back(), musicAtFull * 0.25f);  // the new menu's music
}

TEST(GoldAdvertisement, ButtonFollowsTheLoadedStateAndTheRewardPays) {
  Menu m("[]", true);
  auto* button = m.Find("WatchAdButton").GetComponent<engine::Button>();
  EXPECT_FALSE(button->interactable);
  m.Events();
  // Thirty frames cover the half-second load set in Menu; before that the button stays disabled.
  m.game.world.Frames(30);
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(m.Events(),
            Sorted({{"Interstitial ad loaded", std::nullopt}, {"Watch Gold Ad Toggle", "True"}}));

  // Reaches the simulated service behind the interface to script the outcome. The cast gives null
  // if another implementation is installed, so this needs Menu's `ads` argument to be true.
  auto* ads =
      dynamic_cast<engine::SimulatedPrimaryAds*>(&m.game.engine().Service<engine::PrimaryAds>());
  ads->script().Show("test/rewarded-gold", engine::AdShowOutcome::Watched);
  m.Tap("WatchAdButton");
  m.game.world.Frames(1);
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(m.Events(),
            Sorted({{"Player Watching Ad", "RewardedAdGold"}, {"Watch Gold Ad Toggle", "False"}}));
  // Long enough for the half-second showing and for the half-second load of the following
  // advertisement.
  m.game.world.Frames(60);
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 50);
  EXPECT_EQ(m.Find("GoldText").GetComponent<engine::Text>()->text, "50");
  EXPECT_TRUE(button->interactable);  // the next one has loaded
}

// [SECTION] Characters

TEST(Characters, TheWizardIsEveryonesEvenWithNoStoredCharacters) {
  testing_support::GameWorld game;
  // Even an empty list must not lock the wizard, so his lock hides itself while the rogue's stays.
  AutoHostClient::PlayerCharacters().clear();
  engine::Ref<engine::Object> wizard, rogue;
  // A scene with just the two locks: the game is not started, so no stored profile or menu takes
  // part.
  game.world.Load("Locks", [&](engine::Scene& s) {
    engine::Object& w = s.CreateObject("WizardLock");
    w.AddComponent<game::CharacterManager>().characterType = game::CharacterType::WIZARD;
    engine::Object& r = s.CreateObject("RogueLock");
    r.AddComponent<game::CharacterManager>().characterType = game::CharacterType::ROGUE;
    wizard = &w;
    rogue = &r;
  });
  game.world.Frames(1);
  EXPECT_FALSE(wizard->activeSelf());
  EXPECT_TRUE(rogue->activeSelf());
}

TEST(Characters, BuyingNeedsThePriceAndStoresTheCharacter) {
  Menu m;
  EXPECT_FALSE(engine::Object::Find("WizardCard")->transform().Find("Lock"));  // everyone's
  // The warrior costs 200. With 199 the attempt is recorded but nothing is unlocked or saved; with
  // exactly 200 the purchase goes through and leaves 0.
  AutoHostClient::GamePlayer().gold = 199;
  m.Events();
  m.Tap("WarriorCard/Lock");
  EXPECT_EQ(m.Events(), Sorted({{"Player Attempt Unlocked Character", "WARRIOR"}}));
  EXPECT_TRUE(m.Find("WarriorCard/Lock").activeSelf());
  EXPECT_EQ(m.store->writes["playerChars"], 0);

  AutoHostClient::GamePlayer().gold = 200;
  m.Tap("WarriorCard/Lock");
  EXPECT_EQ(m.Events(), Sorted({{"IsGamePlayable", "True"},
                                {"Player Attempt Unlocked Character", "WARRIOR"},
                                {"Player Unlocked Character", "WARRIOR"}}));
  EXPECT_FALSE(m.Find("WarriorCard/Lock").activeSelf());
  EXPECT_EQ(AutoHostClient::GamePlayer().gold, 0);
  // The bought character is added after the one already in the list, and the list and the gold are
  // saved once each.
  EXPECT_EQ(m.game.store->GetString("playerChars", ""), "[0,1]");
  EXPECT_EQ(m.store->writes["playerChars"], 1);
  EXPECT_EQ(m.store->writes["player"], 1);
  EXPECT_EQ(m.Find("GoldText").GetComponent<engine::Text>()->text, "0");
}

// [SECTION] High scores and the name

TEST(HighScores, RowsNameThePlayersAndAFailedRequestKeepsTheList) {
  Menu m(R"([{"name":"","playerKill":5},{"name":"Player","playerKill":3},)"
         R"({"name":"Ranger7","playerKill":2}])");
  m.Tap("HighScoreButton");
  engine::Object& list = m.Find("HighScoreCanvas");
  engine::Object& rows = m.Find("HighScoreCanvas/Rows");
  EXPECT_FALSE(list.activeSelf());  // asked; the menu goes on meanwhile
  m.Tap("HighScoreButton");         // a second tap before the answer adds nothing
  m.Answered();
  EXPECT_TRUE(list.activeSelf());
  EXPECT_EQ(m.Targets("/api/highScore").size(), 1u);
  // A title and column heads say what the rows are.
  EXPECT_EQ(m.Find("HighScoreCanvas/Title").GetComponent<engine::Text>()->text, "High scores");
  for (const char* head : {"Rank", "Name", "Kills"}) {
    EXPECT_EQ(
        m.Find(std::string("HighScoreCanvas/Heads/") + head).GetComponent<engine::Text>()->text,
        head);
  }
  std::vector<std::vector<std::string>> cells;
  for (auto* t : rows.transform().children()) {
    std::vector<std::string> row;
    for (const char* column : {"Rank", "Name", "Kills"}) {
      engine::Transform* cell = t->Find(column);
      ASSERT_NE(cell, nullptr) << column;
      row.push_back(cell->object().GetComponent<engine::Text>()->text);
      EXPECT_EQ(cell->object().GetComponent<engine::Text>()->fontSize, 35);
    }
    cells.push_back(row);
  }
  EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{
                       {"1", "Player 0", "5"}, {"2", "Player 1", "3"}, {"3", "Ranger7", "2"}}));
  EXPECT_EQ(rows.transform().GetChild(2)->object().name(), "playerList elem Ranger7");
  EXPECT_FALSE(m.Find("HighScoreCanvas/Empty").activeSelf());
  m.Tap("HighScoreButton");  // rebuilt, then hidden
  m.Answered();
  EXPECT_FALSE(list.activeSelf());
  EXPECT_EQ(rows.transform().childCount(), 3u);

  m.server.Stop();
  engine::ConsoleCapture console;
  m.Tap("HighScoreButton");
  m.Answered();
  EXPECT_FALSE(list.activeSelf());
  EXPECT_EQ(rows.transform().childCount(), 3u);
}

TEST(HighScores, AnEmptyListSaysSo) {
  Menu m("[]");
  m.Tap("HighScoreButton");
  m.Answered();
  EXPECT_TRUE(m.Find("HighScoreCanvas").activeSelf());
  EXPECT_EQ(m.Find("HighScoreCanvas/Rows").transform().childCount(), 0u);
  EXPECT_TRUE(m.Find("HighScoreCanvas/Empty").activeSelf());
}

TEST(PlayerName, GoesToTheServerAsOneQueryValueAndIsStored) {
  Menu m;
  m.Events();
  m.menu->onPlayerNameSubmit("Tom & Jerry");
  EXPECT_EQ(m.Events(), Sorted({{"Player ChangedName", "Tom & Jerry"}}));  // waits for the tasks
  EXPECT_EQ(m.Targets("/api/updatePlayerName"),
            std::vector<std::string>{"/api/updatePlayerName?playerId=0&name=Tom%20%26%20Jerry"});
  EXPECT_EQ(m.game.store->GetString("playerName", ""), "Tom & Jerry");
}

TEST(MenuRequests, ASilentServerNeverHoldsTheMenu) {
  auto silent = LoopbackHttpServer::Silent();
  game::Settings s = testing_support::ClosedPortSettings();
  s.serverUrl = silent->BaseUrl();
  s.requestTimeout = std::chrono::milliseconds(300);
  GameWorld game(s);
  ASSERT_TRUE(game.StartGame());
  auto* menu = engine::Object::FindWithTag("MainMenuManager")->GetComponent<MainMenuManager>();
  engine::Object* list = menu->highScoreCanvas.get();
  ASSERT_NE(list, nullptr);
  engine::ConsoleCapture console;
  // The tap and the name change return before the server could answer, which it never does.
  menu->OnHighScoreListClicked();
  menu->onPlayerNameSubmit("Zed");
  EXPECT_FALSE(list->activeSelf());
  EXPECT_FALSE(console.Contains("EXCEPTION IN highScore"));
  // The request ends at its time-out and its failure leaves the list as it was.
  game.engine().tasks().WaitIdle();
  game.world.Frames(1);
  EXPECT_FALSE(list->activeSelf());
  EXPECT_TRUE(console.Contains("EXCEPTION IN highScore"));
}

// [SECTION] Level slider

struct SnapCase {
  const char* name;
  int items;
  float scrollPos;
  int centre;         // -1: none
  float barAfterOne;  // the bar's value after one untouched frame, from scrollPos
};
// With n items the positions are i / (n - 1), and an item attracts the bar from less than half a
// spacing away. For five items, 0.3 is 0.05 from 0.25, and a tenth of that gap moves the bar to
// 0.295. At 0.125 the distance to both neighbours is exactly the half spacing, so neither matches.
// A single item sits at 0, which takes 0.4 to 0.36.
const SnapCase kSnaps[] = {
    {"NearSecondOfFive", 5, 0.3f, 1, 0.3f + (0.25f - 0.3f) * 0.1f},
    {"HalfwayMatchesNone", 5, 0.125f, -1, 0.125f},
    {"LastOfFour", 4, 0.9f, 3, 0.9f + (1.0f - 0.9f) * 0.1f},
    {"SingleItemIsAlwaysTheCentre", 1, 0.4f, 0, 0.4f * 0.9f},
    {"NoItems", 0, 0.4f, -1, 0.4f},
};

class SliderSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SliderSnap, PullsTowardsTheNearestItem) {
  const SnapCase& c = GetParam();
  testing_support::TestWorld w;
  game::Swipe* swipe = nullptr;
  engine::Scrollbar* bar = nullptr;
  w.Load("Slider", [&](engine::Scene& s) {
    engine::Object& row = s.CreateObject("Row");
    // The items have to exist before the first frame, when the slider starts and works with its
    // children.
    for (int i = 0; i < c.items; ++i) s.CreateObject("Item", &row.transform());
    swipe = &row.AddComponent<game::Swipe>();
    bar = &s.CreateObject("Bar").AddComponent<engine::Scrollbar>();
    swipe->scrollbar = bar;
  });
  w.Frames(1);
  // Reset after the first frame, which may already have chosen an item, so that -1 afterwards
  // means that the second frame chose none.
  swipe->btnNumber = -1;
  swipe->scroll_pos = c.scrollPos;
  bar->SetValue(c.scrollPos);
  // Read rather than assumed, because the first frame may already have scaled the item.
  const float before = c.centre >= 0 ? swipe->transform().GetChild(c.centre)->localScale().x : 0;
  w.Frames(1);
  EXPECT_FLOAT_EQ(bar->value(), c.barAfterOne);
  EXPECT_EQ(swipe->btnNumber, c.centre);
  // The spacing of five items is a quarter, which floats hold exactly, so the positions can be
  // compared without a tolerance.
  if (c.items == 5) {
    EXPECT_EQ(swipe->pos, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  }
  if (c.centre >= 0) {
    const engine::Vec3 s = swipe->transform().GetChild(c.centre)->localScale();
    // Each frame closes a tenth of the gap to full size, so a scale of 0.5 would become 0.55. The
    // z scale is expected to be 0, not 1.
    EXPECT_FLOAT_EQ(s.x, before + (1 - before) * 0.1f);
    EXPECT_FLOAT_EQ(s.z, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SliderSnap, ::testing::ValuesIn(kSnaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelSlider, UnlocksByLevelNameInAnyLetterCase) {
  GameWorld game;
  AutoHostClient::PlayerLevels() = {game::LevelType::LAVA, game::LevelType::ICE};
  std::vector<engine::Ref<engine::Object>> items;
  game.world.Load("Slider", [&](engine::Scene& s) {
    engine::Object& row = s.CreateObject("Row");
    // Three spellings, to show that letter case does not matter. Lava and Ice are owned; Ruins is
    // not.
    for (const char* name : {"LAVA", "Ice", "ruins", "Title"}) {
      engine::Object& item = s.CreateObject(name, &row.transform());
      // Starts disabled, so that an enabled button can just be the slider's doing.
      item.AddComponent<engine::Button>().interactable = false;
      if (std::string(name) != "Title") s.CreateObject("Lock", &item.transform());
      items.emplace_back(&item);
    }
    row.AddComponent<game::Swipe>();
  });
  game.world.Frames(1);
  // A level counts as unlocked when its lock is hidden and its button enabled. Not for "Title",
  // which has no lock to look up.
  auto unlocked = [&](int i) {
    engine::Transform* lock = items[i]->transform().Find("Lock");
    return !lock->object().activeSelf() && items[i]->GetComponent<engine::Button>()->interactable;
  };
  EXPECT_TRUE(unlocked(0));
  EXPECT_TRUE(unlocked(1));
  EXPECT_FALSE(unlocked(2));
  // Without a "Lock" child an item is not the slider's to unlock.
  EXPECT_FALSE(items[3]->GetComponent<engine::Button>()->interactable);
}

TEST(LevelSlider, UnlocksOwnedLevelsGlidesToATappedOneAndStartsIt) {
  Menu m;
  // Set before the slider is first shown, because its start decides which locks to hide.
  AutoHostClient::PlayerLevels() = {game::LevelType::LAVA, game::LevelType::ICE};
  m.Tap("LevelsButton");
  m.game.world.Frames(20);  // the slider starts when first shown; the panel grows in 0.3 s
  m.Events();
  EXPECT_TRUE(m.Find("LevelSelection").activeSelf());
  EXPECT_FALSE(m.Find("MainMenu").activeSelf());
  EXPECT_FALSE(m.Find("LevelSelection/LevelView/Levels/LAVA/Lock").activeSelf());
  EXPECT_FALSE(m.Find("LevelSelection/LevelView/Levels/ICE/Lock").activeSelf());
  EXPECT_TRUE(m.Find("LevelSelection/LevelView/Levels/RUINS/Lock").activeSelf());
  EXPECT_FALSE(
      m.Find("LevelSelection/LevelView/Levels/RUINS").GetComponent<engine::Button>()->interactable);

  auto* swipe = m.Find("LevelSelection/LevelView/Levels").GetComponent<game::Swipe>();
  EXPECT_EQ(swipe->btnNumber, 0);
  m.Tap("LevelSelection/LevelView/Levels/RUINS");  // locked: nothing
  EXPECT_FALSE(swipe->runIt);
  // A tap on an unlocked level away from the centre moves the slider there and does not start the
  // level; that takes a second tap once it is centred.
  m.Tap("LevelSelection/LevelView/Levels/ICE");  // not centred: glide
  EXPECT_TRUE(swipe->runIt);
  m.game.world.Frames(120);
  EXPECT_EQ(swipe->btnNumber, 1);
  auto* bar = m.Find("LevelSelection/LevelScrollbar").GetComponent<engine::Scrollbar>();
  // Four levels are a third apart, so Ice, the second, is centred when the bar is at 1/3. The
  // tolerance is needed because each frame covers just part of the remaining way.
  EXPECT_NEAR(bar->value(), 1.0f / 3, 0.01f);
  const float iceScale = m.Find("LevelSelection/LevelView/Levels/ICE").transform().localScale().x;
  EXPECT_GT(iceScale, 0.95f);
  EXPECT_LT(m.Find("LevelSelection/LevelView/Levels/LAVA").transform().localScale().x, 0.75f);

  m.Tap("LevelSelection/LevelView/Levels/ICE");  // centred: start it
  // The item is named "ICE", but the record and the scene to load use "Ice".
  EXPECT_EQ(m.Events(), Sorted({{"Player Opened Level", "Ice"}}));
  EXPECT_EQ(game::LoadingManager::sceneToLoad(), "Ice");
  EXPECT_TRUE(m.game.RunUntilScene("Ice", 60));
}

// [SECTION] Frame rate

TEST(FpsScript, RoundsHalvesToEven) {
  // The 60.5 case below is the telling one: rounding halves up would give 61, while rounding to
  // the even neighbour gives 60. The other two halves come out the same either way. An interval of
  // 0 gives 0 instead of a division.
  EXPECT_EQ(game::FpsScript::RoundedRate(119, 2.0), 60);  // 59.5
  EXPECT_EQ(game::FpsScript::RoundedRate(121, 2.0), 60);  // 60.5
  EXPECT_EQ(game::FpsScript::RoundedRate(123, 2.0), 62);  // 61.5
  EXPECT_EQ(game::FpsScript::RoundedRate(30, 0.0), 0);
}

}  // namespace
