// The tutorial as the menu starts it: "Lava" in tutorial mode with the game's overlay. Walking
// into the glowing sphere, defeating the training bot and picking up its gold move the info panel
// through the three phases; no wave bot ever comes.
#include "engine/core/camera.h"
#include "engine/core/console.h"
#include "engine/input/input_actions.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/localization.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplay_driver.h"
#include "game/characters/bot_controller.h"
#include "game/characters/player_logic.h"
#include "game/combat/health.h"
#include "game/level/level_manager.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "tests/game/game_world.h"

namespace {

engine::Vec2 InfoSize(const game::LevelManager& level) { return level._infoPanelRect->sizeDelta; }

std::string Phase(const char* entry) {
  return engine::LocalizedString{"Level", entry}.GetLocalizedString();
}

TEST(Tutorial, ThreePhasesFromTheSphereToTheGold) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game.controller()->LoadPlayGroundScene("Tutorial");
  ASSERT_TRUE(game.RunUntilScene("Lava", 60));
  auto* level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
  ASSERT_TRUE(level->tutorialEnabled);
  ASSERT_NE(level->infoText.get(), nullptr);
  EXPECT_EQ(level->infoText->text, Phase("TutorialStart"));
  game.world.Frames(150);
  EXPECT_TRUE(engine::Object::FindGameObjectsWithTag("Bot").empty());

  // Move: the player steps onto the sphere.
  engine::Object* sphere = engine::Object::Find("LowPolySphere");
  ASSERT_NE(sphere, nullptr);
  engine::Object* player = level->player.get();
  ASSERT_NE(player, nullptr);
  player->transform().SetPosition(sphere->transform().position() - engine::Vec3{0, 0.9f, 0});
  game.world.Frames(5);
  EXPECT_EQ(engine::Object::Find("LowPolySphere"), nullptr);
  EXPECT_EQ(level->infoText->text, Phase("MovePhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{700, 300}));
  auto bots = engine::Object::FindGameObjectsWithTag("Bot");
  ASSERT_EQ(bots.size(), 1u);
  EXPECT_EQ(bots[0]->GetComponent<game::BotController>()->MoveSpeed, 0);
  EXPECT_FALSE(bots[0]->GetComponent<game::PlayerLogic>()->playerName.empty());

  // Attack: the training bot falls to the player.
  bots[0]->GetComponent<game::Health>()->DealDamage(1000, player);
  EXPECT_EQ(level->infoText->text, Phase("AttackPhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{700, 420}));

  // Gold: in the tutorial gold is never counted, it completes the last phase.
  const int gold = game::AutoHostClient::GamePlayer().gold;
  player->GetComponent<game::PlayerLogic>()->increaseGold(10);
  EXPECT_EQ(level->infoText->text, Phase("GoldPhaseCompleted"));
  EXPECT_EQ(InfoSize(*level), (engine::Vec2{1000, 400}));
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, gold);
}

// The tutorial started from the menu, on a profile that has reached wave 3 of Lava before.
class TutorialLevel {
 public:
  TutorialLevel() {
    game.store->SetString(
        "player",
        R"({"gold":0,"energy":100,"PlayerLevels":{"LAVA":{"LevelType":1,"CurrentWave":3}}})");
    EXPECT_TRUE(game.StartGame());
    game.controller()->LoadPlayGroundScene("Tutorial");
    EXPECT_TRUE(game.RunUntilScene("Lava", 60));
    level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
  }
  engine::Object* Hud(const char* name) {
    engine::Object* found = nullptr;
    for (engine::Object* root : game.engine().scenes().GetActiveScene()->GetRootGameObjects()) {
      root->ForEachInSubtree([&](engine::Object& o) {
        if (found == nullptr && o.name() == name) found = &o;
      });
    }
    return found;
  }
  testing_support::GameWorld game;
  game::LevelManager* level = nullptr;
};

// Where `p` shows on the screen (pixels, origin bottom left) through the main camera, or nothing
// when it is behind it.
std::optional<engine::Vec2> OnScreen(const engine::Vec3& p, engine::Vec2 screen) {
  const engine::Object* cam = engine::Object::FindWithTag("MainCamera");
  const engine::Transform& pose = cam->transform();
  const auto* lens = cam->GetComponent<engine::Camera>();
  const float spread = std::tan(glm::radians(lens ? lens->fieldOfView : 60.0f) / 2);
  const engine::Vec3 d = p - pose.position();
  const float z = glm::dot(d, pose.forward());
  if (z <= 0) return std::nullopt;
  const engine::Vec2 fromCentre{glm::dot(d, pose.right()) / (z * spread),
                                glm::dot(d, pose.up()) / (z * spread)};
  return engine::Vec2{screen.x / 2 + fromCentre.x * screen.y / 2,
                      screen.y / 2 + fromCentre.y * screen.y / 2};
}

TEST(Tutorial, TheHudShowsNoOtherLevelsWaveOrBots) {
  TutorialLevel t;
  for (const char* name : {"WaveText", "WaveTextAll", "RemainingText", "WaveLabel"}) {
    engine::Object* o = t.Hud(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_FALSE(o->activeInHierarchy()) << name;
  }
  engine::Transform* title =
      engine::Object::Find("TutorialManager")->transform().Find("Canvas/Title");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->object().activeInHierarchy());
  EXPECT_EQ(title->object().GetComponent<engine::Text>()->text, "Tutorial");
}

// Walking straight at the sphere from the start crosses no lava and no rock.
TEST(Tutorial, TheStraightWayToTheSphereIsClear) {
  TutorialLevel t;
  const engine::Vec3 from = t.level->player->transform().position();
  const engine::Vec3 to = engine::Object::Find("LowPolySphere")->transform().position();
  constexpr float kPlayerRadius = 0.5f, kMargin = 0.3f;
  // Walking straight on from the start (forward is +z there), even a little off the line, runs
  // into the sphere's trigger.
  const float reach =
      engine::Object::Find("LowPolySphere")->GetComponent<engine::SphereCollider>()->radius;
  EXPECT_LT(std::abs(to.x - from.x) + 0.5f, reach);
  const int steps = static_cast<int>(glm::length(to - from) / 0.25f) + 1;
  for (int i = 0; i <= steps; ++i) {
    engine::Vec3 at = glm::mix(from, to, static_cast<float>(i) / static_cast<float>(steps));
    at.y = 0.3f;  // at the feet: lava lies flat on the ground
    for (engine::Collider* c : engine::Physics::OverlapSphere(at, kPlayerRadius + kMargin)) {
      const engine::Object& o = c->object();
      const bool lava = o.CompareTag("Lava");
      const bool rock = o.name().rfind("Obstacle", 0) == 0;
      EXPECT_FALSE(lava || rock) << o.name() << " at step " << i << " of " << steps;
    }
  }
}

// Once the player reaches the sphere the training bot stands where the camera shows it, above
// the spell buttons and the stick, not behind the player or under the HUD.
TEST(Tutorial, TheTrainingBotAppearsInViewAboveTheButtons) {
  TutorialLevel t;
  engine::Object* sphere = engine::Object::Find("LowPolySphere");
  t.level->player->transform().SetPosition(sphere->transform().position() -
                                           engine::Vec3{0, 0.9f, 0});
  t.game.world.Frames(120, 1 / 60.0f);  // the camera settles behind the player
  auto bots = engine::Object::FindGameObjectsWithTag("Bot");
  ASSERT_EQ(bots.size(), 1u);
  const engine::Vec2 screen{static_cast<float>(engine::UiSystem::Get().screenWidth()),
                            static_cast<float>(engine::UiSystem::Get().screenHeight())};
  // Its middle, a metre above the feet.
  const auto at = OnScreen(bots[0]->transform().position() + engine::Vec3{0, 1, 0}, screen);
  ASSERT_TRUE(at.has_value());
  EXPECT_GT(at->x, screen.x * 0.2f);
  EXPECT_LT(at->x, screen.x * 0.8f);
  EXPECT_GT(at->y, screen.y * 0.35f);  // the sticks, buttons and health bar are below
  EXPECT_LT(at->y, screen.y * 0.9f);   // the HUD's top line is above
  // Hits do not push it off its place (onto the lava behind it, where its gold would drop).
  const engine::Vec3 stands = bots[0]->transform().position();
  auto* controller = bots[0]->GetComponent<game::BotController>();
  for (int i = 0; i < 6; ++i) {
    controller->RpcAddImpact({0, 0, 1}, 60);
    t.game.world.Frames(20, 1 / 60.0f);
  }
  const engine::Vec3 now = bots[0]->transform().position();
  EXPECT_LT(glm::length(engine::Vec2{now.x - stands.x, now.z - stands.z}), 0.5f);
  for (const char* control : {"MoveJoystick", "JumpButton", "SpellContainer/Slot0",
                              "SpellContainer/Slot1", "SpellContainer/Slot2"}) {
    engine::Transform* c = engine::Object::Find("Canvas")->transform().Find(control);
    if (c == nullptr) continue;
    EXPECT_FALSE(engine::ScreenRectOf(c->object()).Contains(*at)) << control;
  }
  EXPECT_FALSE(engine::ScreenRectOf(t.level->_infoPanelRect->object()).Contains(*at))
      << "under the tutorial's text";
}

// The texts name the controls of the device in use, and follow when the player takes up another.
TEST(Tutorial, TextsNameTheControlsOfTheDeviceInUse) {
  TutorialLevel t;
  auto& actions = t.game.engine().System<engine::InputActions>();
  struct Case {
    const char* name;
    std::function<void()> use;
    const char* suffix;
  };
  const Case cases[] = {
      {"Touch", [&] { actions.NoteDevice(engine::InputDevice::Touch); }, ".Touch"},
      {"Gamepad", [&] { actions.SetGamepadButton(engine::GamepadButton::South, true); },
       ".Gamepad"},
      {"StickNoise", [&] { actions.SetGamepadAxis(engine::GamepadAxis::LeftX, 0.05f); },
       ".Gamepad"},
      {"Keys", [&] { actions.SetKey(engine::KeyCode::W, true); }, ""},
      {"StickAgain", [&] { actions.SetGamepadAxis(engine::GamepadAxis::LeftX, 0.8f); }, ".Gamepad"},
      {"Mouse",
       [&] {
         actions.SetMouseDelta({4, 0});
       },
       ""},
  };
  EXPECT_EQ(t.level->infoText->text, Phase("TutorialStart"));  // keys and mouse until told
  EXPECT_NE(Phase("TutorialStart").find("W A S D"), std::string::npos);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.use();
    t.game.world.Frames(1);
    EXPECT_EQ(t.level->infoText->text, Phase((std::string("TutorialStart") + k.suffix).c_str()));
  }
  actions.NoteDevice(engine::InputDevice::Touch);
  t.level->MovePhaseCompleted();
  EXPECT_EQ(t.level->infoText->text, Phase("MovePhaseCompleted.Touch"));
  EXPECT_NE(t.level->infoText->text.find("Drag the fireball button"), std::string::npos);
  // A text with one form for every device.
  t.level->AttackPhaseCompleted();
  EXPECT_EQ(t.level->infoText->text, Phase("AttackPhaseCompleted"));
}

// From the menu's Tutorial button, played by the autoplay driver alone: it walks to the sphere,
// defeats the training bot, takes its gold, and leaves through the tutorial's exit button.
TEST(Tutorial, FromItsMenuButtonToTheExitUnattended) {
  testing_support::GameWorld game;
  ASSERT_TRUE(game.StartGame());
  game::AutoplayDriver::Install(game.engine(), 7).leaveLevels = true;
  game.Tap(engine::Object::Find("Canvas")->transform().Find("MainMenu/TutorialButton")->object());
  ASSERT_TRUE(game.RunUntilScene("Lava", 60, 1 / 60.0f));
  auto* level = engine::Object::FindWithTag("LevelManager")->GetComponent<game::LevelManager>();
  ASSERT_TRUE(level->tutorialEnabled);
  // Two minutes of game time at most; the way back passes an interstitial that closes itself.
  ASSERT_TRUE(game.RunUntilScene("Menu", 2 * 60 * 60, 1 / 60.0f))
      << game::AutoplayDriver::report().Summary();
  const game::AutoplayReport& report = game::AutoplayDriver::report();
  EXPECT_EQ(report.levelsCompleted, 1) << report.Summary();
  EXPECT_EQ(report.kills, 1);
  EXPECT_EQ(report.deaths, 0);
  EXPECT_EQ(game::AutoHostClient::GamePlayer().gold, 0) << "the tutorial pays no gold";
}

}  // namespace
