/*
 * Stamps the player tag on its own copy of the caller's settings, builds the shared body from
 * that, then adds what only a player-driven avatar carries.
 */
#include "content/templates/avatar_body.h"

#include "content/templates/player_controls.h"
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/platform/avatar.h"
#include "game/characters/third_person_controller.h"
#include "game/core/tags.h"

namespace content {

void BuildAvatarBody(engine::Object& o, CharacterBody body) {
  body.tag = game::tags::kPlayer;
  BuildCharacterBody(o, body);
  auto& controller = o.AddComponent<game::ThirdPersonController>();
  // BuildCharacterBody has to run first: it adds the Animator looked up here.
  o.GetComponent<engine::Animator>()->AddEventHandler(
      "StaggerFinished", controller, &game::ThirdPersonController::StaggerFinished);
  o.AddComponent<engine::Avatar>();
  AddPlayerAiming(o);
}

}  // namespace content
