// A small arena for the player's components: a ground box, a main camera, the level's input
// object (tagged "LevelManager", carrying CasterInputs), the event bus and a player character
// with its controller, burning-effect, force-field and camera-root children. Frames run at
// 1/60 s on the simulated clock.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/third_person_controller.h"
#include "game/core/event_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/game_world.h"
#include "tests/support/loopback_http_server.h"

namespace player_test {

inline constexpr float kFrame = 1.0f / 60.0f;

class PlayerFixture : public ::testing::Test {
 protected:
  /// Builds the arena; `extra` adds to the scene before it starts.
  void Build(std::function<void(engine::Scene&)> extra = {}) {
    game->world.Load("Arena", [this, extra](engine::Scene& s) {
      engine::Object& ground = s.CreateObject("Ground");
      ground.tag = "Ground";
      ground.transform().SetPosition({0, -0.5f, 0});
      ground.AddComponent<engine::BoxCollider>(engine::Vec3{200, 1, 200});

      camera = &s.CreateObject("Main Camera");
      camera->tag = "MainCamera";

      engine::Object& level = s.CreateObject("LevelManager");
      level.tag = "LevelManager";
      inputs = &level.AddComponent<game::CasterInputs>();
      s.CreateObject("EventManager").AddComponent<game::EventManager>();

      player = &s.CreateObject("Player");
      player->tag = "Player";
      player->layer = 8;  // "Hitable"
      auto& cc = player->AddComponent<engine::CharacterController>(0.5f, 2.0f);
      cc.center = {0, 1, 0};
      for (const char* child : {"BurningEffect", "ForceField"}) {
        s.CreateObject(child, &player->transform()).SetActive(false);
      }
      s.CreateObject("PlayerCameraRoot", &player->transform())
          .transform()
          .SetLocalPosition({0, 1.4f, 0});
      controller = &player->AddComponent<game::ThirdPersonController>();
      if (extra) extra(s);
    });
    Frames(2);  // Start runs, the character settles on the ground
  }

  void Frames(int n, float dt = kFrame) { game->world.Frames(n, dt); }

  /// Call before Build: the game starts against a loopback endpoint and sends telemetry.
  void RecordTelemetry() {
    server = std::make_unique<testing_support::LoopbackHttpServer>();
    game::Settings s = testing_support::ClosedPortSettings();
    s.serverUrl = server->BaseUrl();
    game.reset();  // one engine at a time
    game = std::make_unique<testing_support::GameWorld>(s);
    ASSERT_TRUE(game->StartGame());
    game->controller()->isOnline = true;
  }
  /// The event types (and infos) of the telemetry records sent so far, "type" or "type/info".
  std::vector<std::string> Telemetry() {
    game->engine().tasks().WaitIdle();
    std::vector<std::string> out;
    for (const auto& r : server->Requests()) {
      if (r.target != "/api/logInfo") continue;
      const auto json = nlohmann::json::parse(r.body);
      std::string line = json["eventType"].get<std::string>();
      if (json["eventInfo"].is_string()) line += "/" + json["eventInfo"].get<std::string>();
      out.push_back(line);
    }
    return out;
  }
  float Heading() const { return player->transform().eulerAngles().y; }

  std::unique_ptr<testing_support::LoopbackHttpServer> server;
  std::unique_ptr<testing_support::GameWorld> game = std::make_unique<testing_support::GameWorld>();
  engine::Object* camera = nullptr;
  engine::Object* player = nullptr;
  game::CasterInputs* inputs = nullptr;
  game::ThirdPersonController* controller = nullptr;
};

/// The smaller angle between two headings, in degrees.
inline float HeadingGap(float a, float b) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return d > 180 ? 360 - d : d;
}

}  // namespace player_test
