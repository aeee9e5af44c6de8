// The character templates: the bot and the three avatars the player picks in the menu (wizard,
// warrior, rogue), all built on one body (capsule controller on "Hitable", shield, burning
// effect, hands, name/kill/health labels) and one shared animator. Registered by
// RegisterCharacterTemplates; the level controller instantiates them by these paths.
#pragma once

#include "game/core/template_paths.h"

#include <memory>

namespace engine {
class AnimatorController;
class Engine;
class Object;
}  // namespace engine

namespace content {

inline constexpr const char* kBotTemplate = game::templates::kBot;
inline constexpr const char* kWizardTemplate = game::templates::kWizard;
inline constexpr const char* kWarriorTemplate = game::templates::kWarrior;
inline constexpr const char* kRogueTemplate = game::templates::kRogue;

void RegisterCharacterTemplates(engine::Engine& engine);

/// Every character's state machine: locomotion, jump and fall, the two cast animations (triggers
/// "attack" and "blast", each with its release event "SpellFireAnimFinished"), the stagger (its
/// end event "StaggerFinished"), death and resurrection. Shared, never changed after creation.
std::shared_ptr<const engine::AnimatorController> CharacterAnimator();
/// Seconds of the stagger clip: how long a hit keeps a character from walking at most.
inline constexpr float kStaggerSeconds = 0.6f;

// The builders, one file each.
void BuildBot(engine::Object& o);
void BuildWizard(engine::Object& o);
void BuildWarrior(engine::Object& o);
void BuildRogue(engine::Object& o);

}  // namespace content
