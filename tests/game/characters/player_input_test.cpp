// What reaches the player's input state from the on-screen sticks and the keyboard, the aiming
// line, and the cursor lock.
#include "content/templates/player_controls.h"
#include "content/ui_kit.h"
#include "engine/core/template.h"
#include "engine/fx/line_renderer.h"
#include "engine/input/input_actions.h"
#include "engine/ui/ui.h"
#include "game/characters/draw_projection.h"
#include "game/characters/joystick_binding.h"
#include "game/core/spell.h"
#include "game/shell/auto_host_client.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/characters/player_fixture.h"

using engine::Vec2;
using engine::Vec3;
using player_test::HeadingGap;

namespace {

struct Fired {
  game::Spell* spell;
  Vec2 attack;
};

class PlayerInput : public player_test::PlayerFixture {
 protected:
  void SetUp() override {
    fireball->spellType = game::SpellType::FIREBALL;
    meteor->spellType = game::SpellType::METEOR;
    game::AutoHostClient::ActiveSpells() = {fireball, nullptr, meteor};
    Build([this](engine::Scene& s) {
      engine::Object& canvas = content::ui::Canvas(s, "Canvas");
      content::AddPlayerControls(canvas);
      engine::Object& container = engine::Object::FindWithTag("JoystickUi") != nullptr
                                      ? *engine::Object::FindWithTag("JoystickUi")
                                      : canvas;
      for (const char* type : {"FIREBALL", "METEOR"}) {
        const engine::Template* t =
            game->engine().resources().LoadTemplate(std::string("UI/SpellButton/") + type);
        ASSERT_NE(t, nullptr) << type;
        engine::Instantiate(*t, &container.transform());
      }
    });
    game::EventManager::StartListening(
        game::Events::SPELL_FIRED, game::Listener::Custom(this, 1, [this](game::ParamDict* p) {
          fired.push_back(
              {game::Param<game::Spell*>(p, "spell"), game::Param<Vec2>(p, "attackVector")});
        }));
    moveStick = Stick(game::JoystickBinding::Role::Move);
    fireStick = Stick(game::JoystickBinding::Role::ProjectileSpell);
    meteorStick = Stick(game::JoystickBinding::Role::AreaSpell);
  }
  engine::Joystick* Stick(game::JoystickBinding::Role role) {
    for (auto* b : game->engine().FindObjectsOfType<game::JoystickBinding>()) {
      if (b->role == role) return b->GetComponent<engine::Joystick>();
    }
    ADD_FAILURE() << "no stick";
    return nullptr;
  }
  engine::InputActions& actions() { return game->engine().System<engine::InputActions>(); }
  /// Puts the camera behind and above the player along `heading`, looking down at its chest, as
  /// the follow camera does: the pointer at the centre of the screen points at the character.
  void LookDownAtThePlayer(float heading) {
    const Vec3 chest = player->transform().position() + Vec3{0, 1, 0};
    camera->transform().SetPosition(chest + engine::Euler(0, heading, 0) * Vec3{0, 9, -12});
    camera->transform().LookAt(chest);
  }

  std::shared_ptr<game::Spell> fireball = std::make_shared<game::Spell>();
  std::shared_ptr<game::Spell> meteor = std::make_shared<game::Spell>();
  std::vector<Fired> fired;
  engine::Joystick* moveStick = nullptr;
  engine::Joystick* fireStick = nullptr;
  engine::Joystick* meteorStick = nullptr;
};

TEST_F(PlayerInput, SticksFeedTheInputStateAsConfigured) {
  moveStick->DragOffset({0, 1});
  EXPECT_EQ(inputs->move, Vec2(0, 1));
  moveStick->EndDrag();
  EXPECT_EQ(inputs->move, Vec2(0, 0));
  EXPECT_TRUE(fired.empty());  // the movement stick casts nothing
  EXPECT_TRUE(moveStick->interactable);

  // A projectile stick reports the opposite of the drag: the cast goes away from the reported
  // vector, so the bolt flies where the finger went.
  fireStick->DragOffset({0.5f, -1});
  EXPECT_EQ(inputs->look, Vec2(-0.5f, 1));
  fireStick->EndDrag();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].spell, fireball.get());
  EXPECT_EQ(fired[0].attack, Vec2(-0.5f, 1));
  EXPECT_EQ(inputs->look, Vec2(0, 0));
  EXPECT_FALSE(fireStick->interactable);  // until its cooldown ends

  // The area stick reports where its handle was, and its release hands over the spell.
  meteorStick->DragOffset({0.8f, 0});
  EXPECT_EQ(inputs->spellTarget, Vec2(0, 0));
  meteorStick->DragOffset({0.8f, 0.4f});
  EXPECT_EQ(inputs->spellTarget, Vec2(40, 0));
  meteorStick->EndDrag();
  EXPECT_EQ(inputs->spellTarget, Vec2(40, 20));
  EXPECT_TRUE(inputs->spellTargetReleased);
  EXPECT_EQ(inputs->spell, meteor.get());
  EXPECT_EQ(fired.size(), 1u);  // area spells do not go through the event
}

TEST_F(PlayerInput, SpellKeyAimsAlongTheFacingAndCastsOnRelease) {
  LookDownAtThePlayer(30);
  player->transform().SetRotation(engine::Euler(0, 100, 0));
  actions().SetSpell(0, true);
  Frames(1);
  // The aim casts along the facing.
  const Vec2 look = inputs->look;
  EXPECT_LT(HeadingGap(glm::degrees(std::atan2(look.x, look.y)) + 30 + 180, 100), 0.01f);
  actions().SetSpell(0, false);
  Frames(1);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_LT(HeadingGap(glm::degrees(std::atan2(fired[0].attack.x, fired[0].attack.y)) + 210, 100),
            0.01f);

  // A press and release between two frames is one cast once the stick is ready again.
  Frames(1);
  fireStick->interactable = true;
  actions().SetSpell(0, true);
  actions().SetSpell(0, false);
  Frames(1);
  EXPECT_EQ(fired.size(), 2u);
  // With the pointer in the window the key aims at the spot under it: right of the character is
  // the camera's right.
  Frames(10);
  fireStick->interactable = true;
  actions().SetPointer({0.8f, 0}, true);
  actions().SetSpell(0, true);
  Frames(1);
  actions().SetSpell(0, false);
  Frames(1);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_LT(HeadingGap(glm::degrees(std::atan2(fired[2].attack.x, fired[2].attack.y)) + 210, 120),
            0.01f);
  // Slot 1 is empty: its key casts nothing.
  actions().SetSpell(1, true);
  Frames(1);
  actions().SetSpell(1, false);
  Frames(1);
  EXPECT_EQ(fired.size(), 3u);
}

// Where a cast with `attack` goes, in degrees about the vertical axis (the casting rule).
float CastHeading(Vec2 attack, float cameraHeading) {
  return glm::degrees(std::atan2(attack.x, attack.y)) + cameraHeading + 180;
}

// Aiming in screen space, on every device: pointing toward the top of the screen sends the bolt
// away from the camera, toward the right edge to the camera's right; the stick's knob goes the
// same way as the finger, the pointer or the gamepad's stick.
TEST_F(PlayerInput, ABoltFliesWhereTheDragPointsOnScreen) {
  enum class Device { Touch, KeyAndPointer, Gamepad };
  const struct {
    const char* name;
    Device device;
    Vec2 screen;  // direction on screen, +y toward the top
    float turn;   // expected heading relative to the camera's
  } kCases[] = {
      {"touch up", Device::Touch, {0, 1}, 0},
      {"touch right", Device::Touch, {1, 0}, 90},
      {"touch down", Device::Touch, {0, -1}, 180},
      {"key and pointer up", Device::KeyAndPointer, {0, 1}, 0},
      {"key and pointer left", Device::KeyAndPointer, {-1, 0}, -90},
      {"gamepad up", Device::Gamepad, {0, 1}, 0},
      {"gamepad right", Device::Gamepad, {1, 0}, 90},
  };
  const float cameraHeading = 30;
  LookDownAtThePlayer(cameraHeading);
  // The two spell buttons were put on the same spot: the touch goes to the fireball's alone.
  meteorStick->GetComponent<engine::UiRect>()->anchoredPosition += Vec2{500, 0};
  engine::UiInput& ui = engine::UiSystem::Get().input();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fired.clear();
    fireStick->interactable = true;
    Frames(10);  // past the last release's drag reset
    const Vec2 centre = engine::ScreenRectOf(fireStick->object()).center();
    switch (c.device) {
      case Device::Touch:
        ui.PointerDown(centre, 3);
        ui.PointerMove(centre + c.screen * 60.0f, 3);
        break;
      case Device::KeyAndPointer:
        actions().SetPointer(c.screen * 0.8f, true);
        actions().SetSpell(0, true);
        break;
      case Device::Gamepad:
        actions().SetGamepadAxis(engine::GamepadAxis::RightX, c.screen.x);
        actions().SetGamepadAxis(engine::GamepadAxis::RightY, c.screen.y);
        actions().SetSpell(0, true);
        break;
    }
    Frames(1);
    const Vec2 knob = fireStick->handlePosition();
    EXPECT_GT(glm::dot(knob, c.screen), 0.9f * glm::length(knob)) << knob.x << "," << knob.y;
    EXPECT_LT(HeadingGap(CastHeading(inputs->look, cameraHeading), cameraHeading + c.turn), 0.5f);
    if (c.device == Device::Touch) {
      ui.PointerUp(centre + c.screen * 60.0f, 3);
    } else {
      actions().SetSpell(0, false);
    }
    Frames(1);
    actions().SetPointer({0, 0}, false);
    actions().SetGamepadAxis(engine::GamepadAxis::RightX, 0);
    actions().SetGamepadAxis(engine::GamepadAxis::RightY, 0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_LT(HeadingGap(CastHeading(fired[0].attack, cameraHeading), cameraHeading + c.turn),
              0.5f);
  }
}

TEST_F(PlayerInput, CursorLockSurvivesFocusChanges) {
  inputs->SetCursorState(false);
  EXPECT_FALSE(actions().cursorLocked());
  game->engine().SetApplicationFocus(false);
  EXPECT_TRUE(actions().cursorLocked());  // cursorLocked is set: the lock comes back
  game->engine().SetApplicationFocus(true);
  EXPECT_TRUE(actions().cursorLocked());
  inputs->cursorLocked = false;
  game->engine().SetApplicationFocus(true);
  EXPECT_FALSE(actions().cursorLocked());
}

// The aiming line on a child of the player, starting 1 unit up and 0.5 ahead.
class AimingLine : public player_test::PlayerFixture {
 protected:
  void BuildWithLine(float wallZ) {
    Build([this, wallZ](engine::Scene& s) {
      engine::Object& aim = s.CreateObject("Projection", &player->transform());
      aim.transform().SetLocalPosition({0, 1, 0.5f});
      line = &aim.AddComponent<engine::LineRenderer>();
      projection = &aim.AddComponent<game::DrawProjection>();
      if (wallZ > 0) {
        engine::Object& wall = s.CreateObject("Wall");
        wall.transform().SetPosition({0, 1, wallZ});
        wall.AddComponent<engine::BoxCollider>(Vec3{6, 2, 1});
      }
    });
  }
  engine::LineRenderer* line = nullptr;
  game::DrawProjection* projection = nullptr;
};

TEST_F(AimingLine, ShowsSeventyPointsOrStopsNearTheFirstObstacle) {
  struct Case {
    const char* name;
    float wallZ;  // 0: no wall
    int points;
  };
  // A wall whose near face is at z = 3 stops the line at the first point (z = 0.5 + 0.1 i)
  // within 2 units of it: z = 1.0, the 6th point.
  const Case cases[] = {{"nothing near", 0, 70}, {"wall ahead", 3.5f, 6}};
  for (const Case& c : cases) {
    BuildWithLine(c.wallZ);
    inputs->LookInput({0, -1});  // toward the bottom of the screen: aim forward
    Frames(1);
    EXPECT_LT(HeadingGap(Heading(), 0), 1e-3) << c.name;
    ASSERT_EQ(line->positionCount(), c.points) << c.name;
    EXPECT_NEAR(line->GetPosition(0).z, player->transform().position().z + 0.5f, 1e-4) << c.name;
    EXPECT_NEAR(line->GetPosition(0).y, player->transform().position().y + 1, 1e-4) << c.name;
    for (int i = 1; i < c.points; ++i) {
      ASSERT_NEAR(glm::length(line->GetPosition(i) - line->GetPosition(i - 1)), 0.1f, 1e-4)
          << c.name << " point " << i;
    }
  }
}

TEST_F(AimingLine, TurnsTheCharacterAndHidesWithoutAim) {
  BuildWithLine(0);
  camera->transform().SetRotation(engine::Euler(0, 90, 0));
  inputs->LookInput({1, 0});  // heading 90 + 90 + 180
  Frames(1);
  EXPECT_LT(HeadingGap(Heading(), 0), 1e-3);
  EXPECT_EQ(line->positionCount(), 70);
  for (Vec2 none : {Vec2{0, 0}, engine::Joystick::NoAim()}) {
    inputs->LookInput(none);
    Frames(1);
    EXPECT_EQ(line->positionCount(), 0);
  }
}

}  // namespace
