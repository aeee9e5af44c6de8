/*
 * Turns the stick values in CasterInputs into a ground marker and, on release, into a cast. Each
 * LateUpdate takes one path: a release casts, a usable offset moves the marker, and anything else
 * hides it. This object's own transform carries the aim: dragging moves it and Cast reads it back.
 * A cast is followed by Hide, so the targeting state is clear before the next drag.
 */
#include "game/characters/spell_target_manager.h"

#include "engine/anim/animator.h"
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/object.h"
#include "engine/core/template.h"
#include "game/characters/caster_inputs.h"
#include "game/characters/third_person_controller.h"
#include "game/combat/cooldown_handler.h"
#include "game/combat/health.h"
#include "game/combat/projectile.h"
#include "game/core/spell.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"
#include "game/net/telemetry_events.h"
#include "game/shell/general_utils.h"

#include <cmath>

namespace game {

void SpellTargetManager::Start() {
  if (!_mainCamera) _mainCamera = engine::Object::FindWithTag(tags::kMainCamera);
  mRenderer = GetComponent<engine::MeshRenderer>();
  if (spellRange != nullptr) {
    // Made a child of the marker, so it moves with it until LateUpdate places it again.
    spellRangeIns = &engine::Instantiate(*spellRange, &transform());
    spellRangeIns->SetActive(false);
  }
  Hide();
}

void SpellTargetManager::SetTargetting(ThirdPersonController& player, bool on) {
  if (engine::Animator* a = player._animator.get()) {
    // Animators without this parameter are left alone.
    if (a->HasParameter(engine::Animator::StringToHash("targetting"))) a->SetBool("targetting", on);
  }
}

void SpellTargetManager::Hide() {
  isTargetting = false;
  if (engine::Object* range = spellRangeIns.get()) range->SetActive(false);
  // Only the renderer is switched off; the object itself stays active so that LateUpdate can
  // notice the next drag.
  if (engine::MeshRenderer* r = mRenderer.get()) r->visible = false;
}

// Expects player._input to be set, which LateUpdate checks. The offset and the release flag are
// cleared ahead of the early returns, so a release that casts nothing is still used up and does
// not come back next frame.
void SpellTargetManager::Cast(ThirdPersonController& player) {
  CasterInputs& input = *player._input;
  input.spellTarget = {0, 0};
  SetTargetting(player, false);
  // A tap (no drag) lands on the player where it stands now, not where the reticle was left.
  if (!isTargetting) {
    const engine::Vec3 p = player.transform().position();
    transform().SetPosition({p.x, transform().position().y, p.z});
  }
  input.spellTargetReleased = false;
  Spell* spell = input.spell;
  const Health* health = player.GetComponent<Health>();
  if (spell == nullptr || (health != nullptr && health->isDead)) return;  // the dead cast nothing
  if (LevelManager::PlayStopped(player._levelManager)) {
    // Paused or over: nothing falls, and the button takes input again.
    if (engine::Object* button = spell->spellButtonInstance.get()) {
      if (auto* cooldown = button->GetComponentInChildren<CooldownHandler>(true)) {
        cooldown->RestoreInput();
      }
    }
    return;
  }

  const engine::Vec3 at = transform().position();
  // An empty path quietly means no projectile, while a path that yields no template is logged
  // below. In both cases the cast is still recorded and the cooldown started.
  const engine::Template* projectile =
      spell->spellProjectile.empty()
          ? nullptr
          : object().engine().resources().LoadTemplate(spell->spellProjectile);
  if (projectile != nullptr) {
    const engine::Quat down = engine::Euler(90, 0, 0);
    for (const engine::Vec3 offset :
         {engine::Vec3{0, 6, 0}, engine::Vec3{2.5f, 6.5f, 0}, engine::Vec3{0, 7, 2.5f}}) {
      // The heights are absolute and ignore the marker's own: for a marker at x 10, z 4 the copies
      // start at (10, 6, 4), (12.5, 6.5, 4) and (10, 7, 6.5).
      engine::Object& o =
          engine::Instantiate(*projectile, {at.x + offset.x, offset.y, at.z + offset.z}, down);
      if (auto* p = o.GetComponent<Projectile>()) p->owner = &player.object();
    }
  } else if (!spell->spellProjectile.empty()) {
    engine::Debug::LogError("no projectile template at " + spell->spellProjectile);
  }
  GeneralUtils::SendLogInfo(LogInfo(std::string(telemetry::kPlayerFiredSpell), "METEOR"));
  if (engine::Object* button = spell->spellButtonInstance.get()) {
    if (auto* cooldown = button->GetComponent<CooldownHandler>()) {
      cooldown->triggerCooldown(static_cast<float>(spell->cooldown));
    }
  }
  // Brings the marker back to the player at its present height.
  const engine::Vec3 p = player.transform().position();
  transform().SetPosition({p.x, transform().position().y, p.z});
}

void SpellTargetManager::LateUpdate() {
  ThirdPersonController* player = thirdPersonController.get();
  if (player == nullptr || !player->_input) {
    if (isTargetting) Hide();
    return;
  }
  CasterInputs& input = *player->_input;
  // Tested before anything hides the marker: Cast reads isTargetting to tell a drag from a tap,
  // and clearing it first would make every cast land on the player.
  if (input.spellTargetReleased) {
    Cast(*player);
  } else if (glm::dot(input.spellTarget, input.spellTarget) >= 1e-10f &&
             !std::isinf(input.spellTarget.x)) {
    const engine::Vec3 p = player->transform().position();
    if (!isTargetting) {
      isTargetting = true;
      if (engine::Object* range = spellRangeIns.get()) range->SetActive(true);
      if (engine::MeshRenderer* r = mRenderer.get()) r->visible = true;
      // Also sets the marker's height to the player's. The moves below keep that height, so it
      // holds for the rest of the drag.
      transform().SetPosition(p);
    }
    SetTargetting(*player, true);
    // Only the heading is used, so the camera's tilt does not shorten the offset. A handle at (0,
    // 60) with heading 0 puts the marker 60 / 12 = 5 units along z; with heading 90, 5 units along
    // x.
    const float camera = _mainCamera ? _mainCamera->transform().eulerAngles().y : 0.0f;
    const engine::Vec3 offset =
        engine::Euler(0, camera, 0) * engine::Vec3{input.spellTarget.x, 0, input.spellTarget.y};
    transform().SetPosition({p.x + offset.x / kUiUnitsPerUnit, transform().position().y,
                             p.z + offset.z / kUiUnitsPerUnit});
    // Has to follow the marker's move, which would otherwise carry this child away from the
    // player.
    if (engine::Object* range = spellRangeIns.get()) range->transform().SetPosition(p);
    return;
  }
  Hide();  // idle, or just cast
}

}  // namespace game
