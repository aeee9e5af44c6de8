// Start-up and the scene flow on the game's own content: Loading -> Menu -> level -> Menu, the
// play gate and its energy test, the tutorial hand-over, the single controller, and telemetry of
// the menu's actions against a loopback HTTP endpoint.
#include "engine/core/console.h"
#include "engine/platform/avatar.h"
#include "engine/platform/color_picker.h"
#include "engine/ui/ui.h"
#include "game/core/event_manager.h"
#include "game/core/spell.h"
#include "game/shell/loading_manager.h"
#include "game/shell/timer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

using game::AutoHostClient;
using game::CharacterType;
using game::SpellType;
using testing_support::GameWorld;
using testing_support::LoopbackHttpServer;

namespace {

using Event = std::pair<std::string, std::optional<std::string>>;

// Telemetry records the server received, sorted: each record has its own task, so two sent in
// one frame may arrive in either order. Waits for the pool before reading.
class Telemetry {
 public:
  // Only the server address differs from the closed-port settings. Members are built before this
  // body runs, so the loopback server already has its URL. Tests declare this object before their
  // GameWorld, which makes the world go first at scope end while the server still stands.
  Telemetry() {
    settings = testing_support::ClosedPortSettings();
    settings.serverUrl = server.BaseUrl();
  }
  // Blocks until the engine's task pool is idle, then keeps the posts to the log endpoint and
  // skips other requests. A JSON null in eventInfo becomes nullopt, which differs from an empty
  // string. Sorting goes by event type and then by info, so the expected lists in the tests must
  // be in that order, not in the order of sending.
  std::vector<Event> Events(engine::Engine& e) {
    e.tasks().WaitIdle();
    std::vector<Event> out;
    for (const auto& r : server.Requests()) {
      if (r.target != "/api/logInfo") continue;
      const auto j = nlohmann::json::parse(r.body);
      out.emplace_back(j["eventType"].get<std::string>(),
                       j["eventInfo"].is_null()
                           ? std::nullopt
                           : std::optional<std::string>(j["eventInfo"].get<std::string>()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  LoopbackHttpServer server;
  game::Settings settings;
};

engine::Object& Find(const char* name) {
  engine::Object* o = engine::Object::Find(name);
  EXPECT_NE(o, nullptr) << name;
  return *o;
}

TEST(SceneFlow, LoadingMenuLevelAndBackToTheMenu) {
  GameWorld game;
  std::vector<std::string> loaded;
  // Connected before StartGame, so the very first Loading scene is recorded too.
  game.engine().scenes().sceneLoaded.Connect(
      [&](engine::Scene& s, engine::LoadSceneMode) { loaded.push_back(s.name()); });
  engine::ConsoleCapture console;
  ASSERT_TRUE(game.StartGame());
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loading", "Menu"}));
  AutoHostClient* first = game.controller();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isOnline);  // nothing listens on the server port
  EXPECT_EQ(game.engine().time().targetFrameRate, 60);
  EXPECT_EQ(game.engine().time().vSyncCount, 0);
  // The list has three slots even when fewer spells are chosen; an unused slot holds null, as the
  // third does here.
  EXPECT_EQ(AutoHostClient::ActiveSpells().size(), 3u);
  EXPECT_EQ(AutoHostClient::ActiveSpells()[0]->spellType, SpellType::FIREBALL);
  EXPECT_EQ(AutoHostClient::ActiveSpells()[1]->spellType, SpellType::FROSTBOLT);
  EXPECT_EQ(AutoHostClient::ActiveSpells()[2], nullptr);
  EXPECT_TRUE(console.Contains("Region: Germany"));
  game::EventManager* bus = game::EventManager::instance();
  ASSERT_NE(bus, nullptr);

  // The start button, pressed as a player would; a new profile is offered the tutorial first.
  game.Tap(Find("StartButton"));
  // The unchanged list of loads shows that the press alone started nothing: the level waits for an
  // answer to the prompt.
  game.world.Frames(2);
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loading", "Menu"}));
  game.Tap(Find("SkipTutorialButton"));
  ASSERT_TRUE(game.RunUntilScene("Lava"));
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loading", "Menu", "Loading", "Lava"}));
  EXPECT_EQ(game::LoadingManager::sceneToLoad(), "Lava");
  EXPECT_EQ(game.controller(), first);  // it survived the loads
  EXPECT_FALSE(first->isTutorial);
  EXPECT_EQ(game.store->GetString("playerName"), "Player Name");

  // Leaving the level goes back through the loading scene.
  game::LoadingManager::sceneToLoad() = "Menu";
  // The destination has to be set before this load, because the Loading scene is only a stop on
  // the way to the scene named there.
  game.engine().scenes().LoadScene("Loading");
  ASSERT_TRUE(game.RunUntilScene("Menu"));
  EXPECT_EQ(loaded.back(), "Menu");
  AutoHostClient* second = game.controller();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->object().scene().name(), "Menu");  // kept across loads
  // A return to the menu must not leave a second controller beside the kept one. The event manager
  // is held to the same rule by comparing its pointer with the one from the first menu.
  EXPECT_EQ(game.engine().FindObjectsOfType<AutoHostClient>().size(), 1u);
  EXPECT_EQ(game::EventManager::instance(), bus);
  EXPECT_EQ(AutoHostClient::PlayerLevels(), (std::vector{game::LevelType::LAVA}));
  // The start ran again: two summaries.
  int summaries = 0;
  for (const auto& t : console.Texts()) summaries += t.starts_with("Menu: offline") ? 1 : 0;
  EXPECT_EQ(summaries, 2);
}

// The controller listens for the level's load; that handler must leave with the controller, not
// wait for the next load to find it gone.
TEST(SceneFlow, TheControllersLoadHandlerLeavesWithTheController) {
  GameWorld game;
  // Marks the prompt as already shown, so the tap on Start begins the load directly.
  game.store->SetInt("tutorialOffered", 1);
  ASSERT_TRUE(game.StartGame());
  auto& loaded = game.engine().scenes().sceneLoaded;
  // Taken as a baseline because other listeners may be connected; the checks below look at the
  // difference and not at an absolute count.
  const std::size_t before = loaded.size();
  game.Tap(Find("StartButton"));
  // The handler is connected by the tap itself, before any further frame has run.
  EXPECT_EQ(loaded.size(), before + 1);
  // Immediate destruction lets the next check run before another load could fire the signal and
  // clear out a stale handler.
  engine::DestroyImmediate(game.controller()->object());
  EXPECT_EQ(loaded.size(), before);
  // The load that was already requested still completes without the controller.
  EXPECT_TRUE(game.RunUntilScene("Lava"));
}

// The first Play of a new profile asks once whether to play the tutorial; a profile that has
// played (a stored "player") or was asked, or that started the tutorial, goes straight in.
TEST(SceneFlow, TheFirstPlayOfANewProfileOffersTheTutorialOnce) {
  struct Case {
    const char* name;
    const char* storedKey;  // set before the menu starts, or null
    const char* answer;     // the prompt's button, or null when no prompt must show
    bool tutorial;
  };
  const Case cases[] = {
      {"NewTakesTheTutorial", nullptr, "PlayTutorialButton", true},
      {"NewSkipsIt", nullptr, "SkipTutorialButton", false},
      {"AlreadyAsked", "tutorialOffered", nullptr, false},
      {"AlreadyPlayed", "player", nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh world for each case keeps stored keys and controller state from one case out of the
    // next.
    GameWorld game;
    // The null test comes first because building a std::string from a null pointer is undefined.
    const bool played = k.storedKey != nullptr && std::string(k.storedKey) == "player";
    if (played) {
      game.store->SetString("player", R"({"gold":0,"energy":100})");
    } else if (k.storedKey != nullptr) {
      game.store->SetInt(k.storedKey, 1);
    }
    ASSERT_TRUE(game.StartGame());
    // Held as a Ref, since the cases without a prompt may already be leaving the menu when it is
    // read; the check after the tap tests the handle before it asks for activeSelf.
    engine::Ref<engine::Object> prompt = game.controller()->tutorialPrompt;
    ASSERT_NE(prompt.get(), nullptr);
    game.Tap(Find("StartButton"));
    game.world.Frames(1);
    EXPECT_EQ(prompt && prompt->activeSelf(), k.answer != nullptr);
    if (k.answer != nullptr) {
      EXPECT_EQ(game.engine().scenes().GetActiveScene()->name(), "Menu");
      // Looked up beneath the prompt, so the button pressed is the prompt's own.
      game.Tap(prompt->transform().Find(k.answer)->object());
    }
    ASSERT_TRUE(game.RunUntilScene("Lava", 60));
    EXPECT_EQ(game.controller()->isTutorial, k.tutorial);
    // A profile with a stored player is never marked, so its flag reads the default 0. The other
    // three end at 1: the first two had it written during the run, the third had it from the
    // start.
    EXPECT_EQ(game.store->GetInt("tutorialOffered", 0), played ? 0 : 1);
  }

  // Asked once: back in the menu, Play goes straight to the level.
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  // Starting the tutorial from its own button shows no prompt, yet it must set the flag as well.
  game.Tap(Find("TutorialButton"));
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  EXPECT_EQ(game.store->GetInt("tutorialOffered", 0), 1);
  game::LoadingManager::sceneToLoad() = "Menu";
  game.engine().scenes().LoadScene("Loading");
  ASSERT_TRUE(game.RunUntilScene("Menu"));
  game.Tap(Find("StartButton"));
  // No prompt button is tapped in between, so a prompt that came up again would hold the menu and
  // fail this wait.
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
}

TEST(SceneFlow, TheTutorialPlaysInLavaWithTheFireballAlone) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.Tap(Find("TutorialButton"));
  ASSERT_TRUE(game.RunUntilScene("Lava"));
  AutoHostClient* c = game.controller();
  EXPECT_TRUE(c->isTutorial);
  const auto& slots = AutoHostClient::ActiveSpells();
  ASSERT_EQ(slots.size(), 3u);
  ASSERT_NE(slots[0], nullptr);
  // Compares addresses: the slot shares the loaded asset and does not hold a copy of it.
  EXPECT_EQ(slots[0].get(),
            game.engine().resources().Load<game::Spell>("Spells/Fireball/Fireball"));
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(slots[2], nullptr);
  // The next menu keeps the tutorial's slots.
  game::LoadingManager::sceneToLoad() = "Menu";
  game.engine().scenes().LoadScene("Loading");
  ASSERT_TRUE(game.RunUntilScene("Menu"));
  // Slot 1 tells the two outcomes apart: a new profile's default puts Frostbolt there, so null
  // means the menu did not refill the slots.
  EXPECT_EQ(AutoHostClient::ActiveSpells()[1], nullptr);
}

TEST(SceneFlow, AMissingTutorialSpellLeavesSlotZeroEmpty) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  // Puts an int at the spell's path, so a request for a Spell there finds the wrong type. It is
  // done after the start, when the menu already has its own spells.
  game.engine().resources().AddAsset<int>("Spells/Fireball/Fireball", std::make_shared<int>(1));
  game.controller()->LoadPlayGroundScene("Tutorial");
  ASSERT_TRUE(game.RunUntilScene("Lava"));
  // The expected vector is three null pointers: the list keeps its length, and the level still
  // loads.
  EXPECT_EQ(AutoHostClient::ActiveSpells(), (std::vector<std::shared_ptr<game::Spell>>(3)));
}

TEST(SceneFlow, AnEmptyNameStartsTheLevelAsPlayer) {
  GameWorld game;
  ASSERT_TRUE(game.StartGame());
  auto* field = Find("PlayerNameInput").GetComponent<engine::InputField>();
  EXPECT_EQ(field->text(), "Player Name");
  field->SetText("");
  game.controller()->LoadPlayGroundScene("Ice");
  // Read before any frame runs, so the replacement name is set and stored within the call, ahead
  // of the scene load.
  EXPECT_EQ(AutoHostClient::localGamePlayer().name, "Player");
  EXPECT_EQ(game.store->GetString("playerName"), "Player");
  ASSERT_TRUE(game.RunUntilScene("Ice"));
}

TEST(SceneFlow, NoEnergyRefusesEveryLevelAndTheTutorial) {
  Telemetry telemetry;
  GameWorld game(telemetry.settings);
  // Stored before StartGame so that the controller finds it when the menu comes up.
  game.store->SetInt("Energy", 0);
  ASSERT_TRUE(game.StartGame());
  AutoHostClient* c = game.controller();
  c->isOnline = true;  // the loopback endpoint speaks HTTP only
  auto* timer = c->GetComponent<game::Timer>();
  ASSERT_TRUE(timer->timerIsRunning);
  // A copy and not a reference; otherwise the comparison below would compare the slots with
  // themselves.
  const auto slots = AutoHostClient::ActiveSpells();
  // The tutorial is among them because it would change the most: a late refusal would show in
  // isTutorial and in the replaced slots.
  for (const char* scene : {"Lava", "Tutorial", "Ice"}) c->LoadPlayGroundScene(scene);
  game.world.Frames(3);
  EXPECT_EQ(game.engine().scenes().GetActiveScene()->name(), "Menu");
  EXPECT_FALSE(c->isTutorial);
  EXPECT_EQ(AutoHostClient::ActiveSpells(), slots);
  EXPECT_TRUE(timer->timerIsRunning);
  // The refusal comes before the player's name is saved, so a refused attempt leaves no key
  // behind.
  EXPECT_FALSE(game.store->HasKey("playerName"));
  std::vector<Event> opened;
  for (const auto& e : telemetry.Events(game.engine())) {
    if (e.first == "Player Opened Level") opened.push_back(e);
  }
  // Refused attempts are reported too, one record each. The calls went Lava, Tutorial, Ice; the
  // list is alphabetical because Events sorts.
  EXPECT_EQ(opened, (std::vector<Event>{{"Player Opened Level", "Ice"},
                                        {"Player Opened Level", "Lava"},
                                        {"Player Opened Level", "Tutorial"}}));
}

// The gate's boundary: the last point of energy still plays.
TEST(SceneFlow, OneEnergyStillStartsALevel) {
  GameWorld game;
  game.store->SetInt("Energy", 1);
  ASSERT_TRUE(game.StartGame());
  ASSERT_EQ(AutoHostClient::localGamePlayer().energy, 1);
  game.controller()->LoadPlayGroundScene("Ice");
  EXPECT_TRUE(game.RunUntilScene("Ice"));
}

TEST(SceneFlow, PlayabilityDecidesTheButtonsAndTheInfoText) {
  struct Case {
    const char* name;
    // The avatar index selects the character: 0 is the wizard and 2 the rogue, while 1 is owned in
    // none of these cases. The tutorial needs only an owned character, whereas Start also needs at
    // least one filled slot. With both missing, the text names the character first.
    std::vector<CharacterType> owned;
    int avatarIndex;
    int filledSlots;
    bool tutorial, start;
    const char* info;
    const char* event;
  };
  const Case cases[] = {
      {"OwnedWithSpells", {CharacterType::WIZARD}, 0, 2, true, true, "", "True"},
      {"OwnedWithoutSpells",
       {CharacterType::WIZARD},
       0,
       0,
       true,
       false,
       "You must choose an active spell",
       "True"},
      {"NotOwned",
       {CharacterType::WIZARD},
       1,
       2,
       false,
       false,
       "You must choose an unlocked character",
       "False"},
      {"NotOwnedNoSpells",
       {CharacterType::WIZARD, CharacterType::ROGUE},
       1,
       0,
       false,
       false,
       "You must choose an unlocked character",
       "False"},
      {"OwnedRogueOneSpell", {CharacterType::ROGUE}, 2, 1, true, true, "", "True"},
  };
  Telemetry telemetry;
  GameWorld game(telemetry.settings);
  ASSERT_TRUE(game.StartGame());
  AutoHostClient* c = game.controller();
  c->isOnline = true;
  auto* tutorial = Find("TutorialButton").GetComponent<engine::Button>();
  auto* start = Find("StartButton").GetComponent<engine::Button>();
  auto* info = Find("PlayInfoText").GetComponent<engine::Text>();
  // Copied out before the loop empties the slots; the shared pointer keeps the spell available for
  // refilling them.
  const auto spell = AutoHostClient::ActiveSpells()[0];
  std::vector<Event> expected;
  for (const auto& k : cases) {
    AutoHostClient::PlayerCharacters() = k.owned;
    c->currentAvatarIndex = k.avatarIndex;
    AutoHostClient::ActiveSpells() = {nullptr, nullptr, nullptr};
    for (int i = 0; i < k.filledSlots; ++i) AutoHostClient::ActiveSpells()[i] = spell;
    // This one call returns the answer, updates both buttons and the text, and sends one record,
    // so it must run exactly once per case. Its result follows the tutorial column: an owned
    // wizard without spells gives true although Start is disabled.
    EXPECT_EQ(c->isGamePlayable(), k.tutorial) << k.name;
    EXPECT_EQ(tutorial->interactable, k.tutorial) << k.name;
    EXPECT_EQ(start->interactable, k.start) << k.name;
    EXPECT_EQ(info->text, k.info) << k.name;
    expected.emplace_back("IsGamePlayable", k.event);
  }
  std::vector<Event> seen;
  for (const auto& e : telemetry.Events(game.engine())) {
    if (e.first == "IsGamePlayable") seen.push_back(e);
  }
  // The load's own check came first, while the controller was still offline.
  std::sort(expected.begin(), expected.end());
  // Compares the number of records as well: five cases give two False and three True.
  EXPECT_EQ(seen, expected);
}

TEST(SceneFlow, MenuControlsChangeAvatarSettingsAndColour) {
  Telemetry telemetry;
  GameWorld game(telemetry.settings);
  ASSERT_TRUE(game.StartGame());
  AutoHostClient* c = game.controller();
  c->isOnline = true;
  engine::Object& wizard = Find("Wizard");

  // Stepping left from the first avatar wraps to the last, and stepping right from there wraps
  // back.
  game.Tap(Find("AvatarLeft"));  // 0 -> 2
  EXPECT_EQ(c->currentAvatarIndex, 2);
  EXPECT_FALSE(wizard.activeSelf());
  EXPECT_TRUE(Find("Rogue").activeSelf());
  game.Tap(Find("AvatarRight"));  // 2 -> 0
  EXPECT_EQ(c->currentAvatarIndex, 0);
  EXPECT_TRUE(wizard.activeSelf());

  game.Tap(Find("FpsToggle"));
  EXPECT_TRUE(AutoHostClient::fpsEnabled());
  // The frame rate setting is stored under a key with a suffix, the vibration setting under a
  // plain one.
  EXPECT_EQ(game.store->GetInt("fpsEnabled-1"), 1);
  game.Tap(Find("VibrationToggle"));
  EXPECT_FALSE(AutoHostClient::vibrationEnabled());
  EXPECT_EQ(game.store->GetInt("vibrationEnabled"), 0);

  game.Tap(Find("ColorButton"));
  engine::Object* pickerObject = engine::Object::Find("ColorPicker");
  ASSERT_NE(pickerObject, nullptr);
  // The change is stored at once, without closing the picker. The four channels become two hex
  // digits each with alpha last, so {1, 0, 0, 1} gives FF, 00, 00, FF.
  pickerObject->GetComponent<engine::ColorPicker>()->SetColor({1, 0, 0, 1});
  EXPECT_EQ(game.store->GetString("playerColor-1"), "#FF0000FF");
  EXPECT_EQ(Find("MenuAvatar").GetComponent<engine::Avatar>()->changeCount(), 1);
  c->closeColorPicker();
  EXPECT_FALSE(pickerObject->activeSelf());

  std::vector<Event> seen;
  for (const auto& e : telemetry.Events(game.engine())) {
    if (e.first != "IsGamePlayable") seen.push_back(e);
  }
  // Avatar 2 was chosen before avatar 0, but sorting puts "0" first. The colour change adds no
  // record of its own.
  EXPECT_EQ(seen, (std::vector<Event>{{"Player Changed Avatar", "0"},
                                      {"Player Changed Avatar", "2"},
                                      {"Player Toggled Fps", "True"},
                                      {"Player Toggled Vibration", "False"}}));
}

TEST(SceneFlow, EnergyIsShownAtCreation) {
  GameWorld game;
  game.store->SetInt("Energy", 3);
  ASSERT_TRUE(game.StartGame());
  // The first controller is made before any load: it shows a new record's energy.
  EXPECT_EQ(Find("EnergyText").GetComponent<engine::Text>()->text, "100");
  game::LoadingManager::sceneToLoad() = "Menu";
  game.engine().scenes().LoadScene("Loading");
  ASSERT_TRUE(game.RunUntilScene("Menu"));
  // The second visit to the menu shows the stored value, in the text and on the slider alike.
  EXPECT_EQ(Find("EnergyText").GetComponent<engine::Text>()->text, "3");
  EXPECT_EQ(Find("EnergySlider").GetComponent<engine::Slider>()->value(), 3);
}

}  // namespace
