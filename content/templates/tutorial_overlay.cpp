#include "content/templates/tutorial_overlay.h"

#include "content/strings.h"
#include "content/ui_kit.h"
#include "engine/core/engine.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/template.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/platform/localization.h"
#include "engine/ui/ui.h"
#include "game/core/tags.h"
#include "game/level/level_manager.h"

namespace content {
namespace {

// In world space (the player starts at (0, 0.1, -10), facing along +z), less the overlay's place.
const engine::Vec3 kSpherePosition = engine::Vec3{0.8f, 1.0f, -2} - game::kTutorialOverlayPosition;
const engine::Vec3 kTrainingBotPosition =
    engine::Vec3{0.8f, 0.1f, 6} - game::kTutorialOverlayPosition;

void Build(engine::Object& root) {
  engine::Scene& scene = root.scene();
  engine::Object& canvas = ui::Canvas(scene, "Canvas");
  canvas.transform().SetParent(&root.transform(), false);
  canvas.GetComponent<engine::Canvas>()->sortingOrder = 5;

  // Under the top line, growing downward with each phase's size: the player, the health bar,
  // the stick and the buttons below stay clear, and the sphere and the bot show beneath it.
  engine::Object& info = ui::Panel(canvas, "Info", {0, 450}, {900, 200});
  info.GetComponent<engine::UiRect>()->pivot = {0.5f, 1};
  info.AddComponent<engine::Image>().color = {0.06f, 0.05f, 0.1f, 0.85f};
  engine::Text& text = ui::Label(
      info, "Text", {0, 0}, {0, 0},
      engine::LocalizedString{kLevelStringTable, "TutorialStart"}.GetLocalizedString(), 36);
  // The text fills the panel whatever size a phase gives it.
  text.GetComponent<engine::UiRect>()->Stretch();

  auto& exit = ui::Button(canvas, "ExitButton", {820, 360}, {220, 80}, "Exit");
  exit.onClick.Connect([] {
    if (engine::Object* o = engine::Object::FindWithTag(game::tags::kLevelManager)) {
      if (auto* level = o->GetComponent<game::LevelManager>()) level->LoadMainMenuScene();
    }
  });

  // The tutorial has no waves: its name stands where a level shows the wave.
  ui::Label(canvas, "Title", {0, 490}, {600, 60}, "Tutorial", 44).color = {1.0f, 0.8f, 0.3f, 1};

  // Straight ahead of the player's start (walking straight on touches it), a short walk with no
  // lava or rock on the way.
  engine::Object& target = scene.CreateObject("LowPolySphere", &root.transform());
  target.transform().SetLocalPosition(kSpherePosition);
  auto& mesh = target.AddComponent<engine::MeshRenderer>(
      engine::PrimitiveKind::Sphere, engine::Vec3(1.4f), engine::Color{0.3f, 0.9f, 1, 1});
  mesh.castShadow = true;
  // Wider than it looks: walking close past it counts as reaching it.
  auto& trigger = target.AddComponent<engine::SphereCollider>(1.5f);
  trigger.isTrigger = true;
  auto& sparkle = target.AddComponent<engine::ParticleSystem>();
  sparkle.main.startLifetime = 1.2f;
  sparkle.main.startSpeed = 0.6f;
  sparkle.main.startSize = 0.12f;
  sparkle.main.startColor = {0.6f, 1, 1, 1};
  sparkle.main.maxParticles = 30;
  sparkle.emission.rateOverTime = 12;
  sparkle.shape.shape = engine::ParticleSystemShape::Sphere;
  sparkle.shape.radius = 0.7f;

  // Where the training bot appears: ahead of the player at the sphere, so the camera shows it
  // above the spell buttons.
  scene.CreateObject("TrainingBotPoint", &root.transform())
      .transform()
      .SetLocalPosition(kTrainingBotPosition);
}

}  // namespace

void RegisterTutorialOverlay(engine::Engine& engine) {
  engine.resources().AddTemplate(kTutorialOverlayTemplate, {"TutorialManager", Build});
}

}  // namespace content
