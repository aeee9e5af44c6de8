// A small level for the level-flow tests: the level controller and the wave controller with the
// widgets they drive, plain player and bot templates, spawn locations the test chooses, and the
// telemetry the game sent, read from a loopback endpoint. Runs on the simulated clock.
#pragma once

#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "engine/physics/collider.h"
#include "engine/ui/input_modules.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_settings.h"
#include "game/characters/player_logic.h"
#include "game/core/event_manager.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

namespace level_testing {

using Event = std::pair<std::string, std::optional<std::string>>;

// What a test may vary before the level is built. Tests fill it with designated initialisers,
// which C++ accepts only in declaration order, so moving a field can break callers such as the one
// naming botAmount and then realCharacters.
struct LevelConfig {
  std::vector<engine::Vec3> spawnLocations{{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  engine::Vec3 spawnPoint{0, 0, -5};
  bool tutorial = false;
  int botAmount = 1;
  // The wave whose completion ends the level: with 4, clearing waves 1 to 3 leads to another wave
  // and clearing wave 4 completes the level.
  int waveLength = 4;
  game::LevelType level = game::LevelType::LAVA;
  /// The game's own bot and wizard templates on a flat floor, instead of plain markers.
  bool realCharacters = false;
};

/// The level's objects the tests look at.
struct Level {
  // These pointers own nothing. Build fills them with objects that belong to the scene, so they
  // are good only while that scene is loaded.
  game::LevelManager* manager = nullptr;
  game::RewardManager* rewards = nullptr;
  engine::Object* gameOver = nullptr;
  engine::Object* upgradeMenu = nullptr;
  engine::Object* fader = nullptr;
  engine::Object* levelCompleted = nullptr;
  engine::Object* rewardText = nullptr;
  engine::Object* eventSystem = nullptr;
  engine::Text* remaining = nullptr;
  engine::Text* wave = nullptr;
  engine::Text* waveAll = nullptr;
};

// Runs the game against a loopback server, then replaces the menu with a small level built in
// code. Construction installs the simulated advertisements and the templates before it opens the
// menu; Load then builds the scene and hands back pointers into it, Frames and Seconds advance the
// simulated clock, and Events reads what reached the server.
class LevelWorld {
 public:
  /// `ads` scripts the simulated advertising services before the menu's manager loads them.
  explicit LevelWorld(bool withMenu = true,
                      std::function<void(engine::AdScript&, const game::AdSettings&)> ads = {})
      : game(Settings()) {
    // Loading takes no simulated time and a shown advertisement lasts half a second, so a test
    // that plays one must run at least that long before it looks at the result.
    engine::SimulatedAdSettings adTiming;
    adTiming.loadSeconds = 0;
    adTiming.rewardedSeconds = 0.5;
    adTiming.interstitialSeconds = 0.5;
    engine::InstallSimulatedAds(engine(), adTiming);
    if (ads) {
      auto& primary =
          dynamic_cast<engine::SimulatedPrimaryAds&>(engine().Service<engine::PrimaryAds>());
      ads(primary.script(), engine().App<game::AdSettings>());
    }
    auto& res = engine().resources();
    // The returned callback keeps only the tag's pointer and runs later, when a template is
    // instantiated, so pass string literals, which outlive it.
    auto character = [](const char* tag) {
      return [tag](engine::Object& o) {
        o.tag = tag;
        o.AddComponent<game::PlayerLogic>();
      };
    };
    res.AddTemplate("Test/Bot", {"Bot", character("Bot")});
    res.AddTemplate("Test/Player", {"Player", character("Player")});
    res.AddTemplate("Test/Avatar0", {"PlayerWizard", character("Player")});
    res.AddTemplate("Test/Avatar1", {"PlayerWarrior", character("Player")});
    res.AddTemplate("Test/Reticle", {"SpellTarget", [](engine::Object&) {}});
    res.AddTemplate("Test/Tutorial",
                    {"TutorialManager", [](engine::Object& o) {
                       auto& s = o.scene();
                       engine::Object& canvas = s.CreateObject("Canvas", &o.transform());
                       canvas.AddComponent<engine::Canvas>();
                       engine::Object& info = s.CreateObject("Info", &canvas.transform());
                       info.AddComponent<engine::UiRect>();
                       engine::Object& text = s.CreateObject("Text", &info.transform());
                       text.AddComponent<engine::UiRect>();
                       text.AddComponent<engine::Text>();
                       s.CreateObject("LowPolySphere", &o.transform());
                     }});
    if (withMenu) {
      // A constructor cannot use a fatal gtest assertion, so the outcome is kept for the test to
      // check. It is false when the menu did not open within the allowed frames, and also when
      // withMenu is false.
      started = game.StartGame();
      game.controller()->isOnline = true;  // the loopback endpoint speaks HTTP only
    }
  }

  engine::Engine& engine() { return game.engine(); }

  /// Builds and loads the small level now; its components start with the next frame.
  Level Load(const LevelConfig& config) {
    Level out;
    // The builder copies config but writes through a reference to the local out. That works
    // because LoadSceneNow runs it before returning, so a deferred load cannot take its place
    // here.
    engine().scenes().Register("TestLevel",
                               [config, &out](engine::Scene& s) { Build(s, config, out); });
    engine().scenes().LoadSceneNow("TestLevel");
    return out;
  }

  // The default step is the one Seconds assumes: 2.1 s becomes 105 frames, and the half it adds
  // rounds to the nearest count where truncation could lose a frame.
  void Frames(int n, float dt = 0.02f) { game.world.Frames(n, dt); }
  /// Runs whole frames for about `seconds`.
  void Seconds(float seconds) { Frames(static_cast<int>(seconds / 0.02f + 0.5f)); }

  static std::vector<engine::Object*> Bots() {
    return engine::Object::FindGameObjectsWithTag("Bot");
  }

  /// Every telemetry record received so far, sorted (each record is sent on its own task).
  std::vector<Event> Events() {
    // Records travel on background tasks, so reading the server before they finish could miss some
    // that the game has already raised.
    engine().tasks().WaitIdle();
    std::vector<Event> out;
    for (const auto& r : server.Requests()) {
      if (r.target != "/api/logInfo") continue;
      const auto j = nlohmann::json::parse(r.body);
      // A null eventInfo becomes nullopt, which keeps a record without information distinct from
      // one whose text is empty.
      out.emplace_back(j["eventType"].get<std::string>(),
                       j["eventInfo"].is_null()
                           ? std::nullopt
                           : std::optional<std::string>(j["eventInfo"].get<std::string>()));
    }
    // Pairs sort by event type, then by information, with nullopt before text. Expected lists must
    // be written in this order, not in the order of sending: "Checking RewardedBonus Ad" comes
    // before "Player Completed Wave".
    std::sort(out.begin(), out.end());
    return out;
  }
  /// The records of these event types only.
  std::vector<Event> Events(std::initializer_list<std::string_view> types) {
    std::vector<Event> out;
    for (auto& e : Events()) {
      if (std::find(types.begin(), types.end(), e.first) != types.end()) out.push_back(e);
    }
    return out;
  }

  // Declared before game because members are constructed in declaration order: game's initialiser
  // calls Settings, which already needs the server's address. Destruction runs the other way, so
  // the server outlives the engine that sends to it.
  testing_support::LoopbackHttpServer server;
  testing_support::GameWorld game;
  bool started = false;

 private:
  game::Settings Settings() {
    game::Settings s = testing_support::ClosedPortSettings();
    s.serverUrl = server.BaseUrl();
    return s;
  }

  static void Build(engine::Scene& s, const LevelConfig& config, Level& out) {
    auto& res = s.engine().resources();
    s.CreateObject("EventManager").AddComponent<game::EventManager>();
    engine::Object& events = s.CreateObject("EventSystem");
    events.AddComponent<engine::EventSystem>();
    events.AddComponent<engine::StandaloneInputModule>().SetEnabled(false);
    events.AddComponent<engine::InputSystemUIInputModule>();
    out.eventSystem = &events;

    if (config.realCharacters) {
      engine::Object& floor = s.CreateObject("Floor");
      floor.tag = "Ground";
      // Lowered by half the box's height of 1, which puts its top at 0, the height of the default
      // spawn locations.
      floor.transform().SetPosition({0, -0.5f, 0});
      floor.AddComponent<engine::BoxCollider>(engine::Vec3{200, 1, 200});
      s.CreateObject("SpawnCenter").tag = "SpawnCenter";
      engine::Object& camera = s.CreateObject("Main Camera");
      camera.tag = "MainCamera";
    }
    engine::Object& spawnPoint = s.CreateObject("SpawnPoint");
    spawnPoint.transform().SetPosition(config.spawnPoint);
    // LevelManager receives the container, not a list, so each location has to be its child.
    engine::Object& container = s.CreateObject("SpawnLocations");
    for (std::size_t i = 0; i < config.spawnLocations.size(); ++i) {
      engine::Object& loc = s.CreateObject("Loc" + std::to_string(i), &container.transform());
      loc.transform().SetPosition(config.spawnLocations[i]);
    }

    engine::Object& canvas = s.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    auto text = [&](const char* name, const char* initial) -> engine::Text& {
      engine::Object& o = s.CreateObject(name, &canvas.transform());
      o.AddComponent<engine::UiRect>();
      return o.AddComponent<engine::Text>(initial);
    };
    auto panel = [&](const char* name) -> engine::Object& {
      engine::Object& o = s.CreateObject(name, &canvas.transform());
      o.AddComponent<engine::UiRect>();
      return o;
    };
    out.remaining = &text("Remaining", "0");
    out.wave = &text("Wave", "1");
    // No field below receives this label, so the tag is what sets it apart from the other texts.
    out.wave->object().tag = "Wave";
    out.waveAll = &text("WaveAll", "");
    out.gameOver = &panel("GameOverMenu");
    out.upgradeMenu = &panel("UpgradeMenu");
    out.fader = &panel("Fader");
    out.fader->AddComponent<engine::Image>().color = engine::Color::Black();
    out.levelCompleted = &panel("LevelCompletedMenu");
    // RewardText is handed to neither manager, so its name and its place under LevelCompletedMenu
    // and Background are what identify it.
    engine::Object& background = s.CreateObject("Background", &out.levelCompleted->transform());
    out.rewardText = &s.CreateObject("RewardText", &background.transform());
    // The panels start hidden, so a test that finds one active knows it was opened during play.
    // RewardText is not in the list: its own flag stays true even while its parent panel is
    // hidden.
    for (engine::Object* p : {out.gameOver, out.upgradeMenu, out.fader, out.levelCompleted}) {
      p->SetActive(false);
    }

    engine::Object& host = s.CreateObject("LevelManager");
    host.tag = "LevelManager";
    auto& m = host.AddComponent<game::LevelManager>();
    if (config.realCharacters) {
      m.botTemplate = res.LoadTemplate("Characters/Bot");
      m.playerTemplate = res.LoadTemplate("Characters/Wizard");
      m.avatars = {m.playerTemplate};
    } else {
      m.botTemplate = res.LoadTemplate("Test/Bot");
      m.playerTemplate = res.LoadTemplate("Test/Player");
      m.avatars = {res.LoadTemplate("Test/Avatar0"), res.LoadTemplate("Test/Avatar1")};
    }
    m.spellTarget = res.LoadTemplate("Test/Reticle");
    m.TutorialManager = res.LoadTemplate("Test/Tutorial");
    m.gameOverMenu = out.gameOver;
    m.RemaningText = out.remaining;
    m.spawnPoint = &spawnPoint;
    m.spawnLocContainer = &container;
    m.MovePhaseCompletedString = {"Level", "MovePhaseCompleted"};
    m.AttackPhaseCompletedString = {"Level", "AttackPhaseCompleted"};
    m.GoldPhaseCompletedString = {"Level", "GoldPhaseCompleted"};
    m.eventSystem = &events;
    m.activeLevel = config.level;
    m.botAmount = config.botAmount;
    m.waveLength = config.waveLength;
    m.tutorialEnabled = config.tutorial;
    out.manager = &m;

    auto& r = host.AddComponent<game::RewardManager>();
    r.UpgradeMenu = out.upgradeMenu;
    r.fader = out.fader;
    r._waveTextAll = out.waveAll;
    r.levelCompletedMenu = out.levelCompleted;
    r.LevelManager = &m;
    out.rewards = &r;
  }
};

}  // namespace level_testing
