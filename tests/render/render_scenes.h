// Scenes the render tests and the render benchmark draw: a menu made of the UI widget models, and
// an arena with terrain, shapes and effects. Colours are named so checks can compare pixels.
#pragma once

#include "engine/core/math.h"
#include "engine/ui/rect.h"

namespace engine {
class Scene;
}

namespace render_testing {

inline constexpr engine::Color kBackground{0.05f, 0.05f, 0.15f, 1};
inline constexpr engine::Color kPanel{0.16f, 0.45f, 0.30f, 1};
inline constexpr engine::Color kButton{0.85f, 0.35f, 0.20f, 1};
inline constexpr engine::Color kTrack{0.10f, 0.10f, 0.10f, 1};
inline constexpr engine::Color kCooldown{0.20f, 0.40f, 0.90f, 1};
inline constexpr engine::Color kKnob{0.90f, 0.90f, 0.20f, 1};
inline constexpr engine::Color kField{1, 1, 1, 1};
inline constexpr engine::Color kLabel{1, 1, 1, 1};

/// Canvas units are laid out for this resolution and scaled to the window.
inline constexpr float kReferenceWidth = 1280;
inline constexpr float kReferenceHeight = 720;

/// Where the menu's immediate-mode label "60 FPS" goes: GUI pixels, top-left origin, y down.
inline constexpr engine::Rect kCornerLabel{500, 8, 130, 30};
inline constexpr int kCornerLabelPixels = 18;

/// A main menu: a camera, and a canvas holding a panel ("Panel") with a title ("Title"), a play
/// button ("PlayButton" with its "Label"), a locked button ("LockedButton", not interactable),
/// a volume slider ("Volume", at 0.5), a half-run cooldown ring ("Cooldown", radial fill 0.5), a
/// round knob ("Knob"), a toggle ("Sound"), a name field ("Name", holding "Merlin"), and a
/// component drawing the label kCornerLabel every frame.
void BuildMenuScene(engine::Scene& scene);

inline constexpr engine::Color kGrass{0.30f, 0.55f, 0.22f, 1};
inline constexpr engine::Color kLava{0.95f, 0.30f, 0.05f, 1};
inline constexpr engine::Color kHero{0.20f, 0.35f, 0.95f, 1};
inline constexpr engine::Color kOrb{0.95f, 0.95f, 0.95f, 1};
inline constexpr engine::Color kAim{0.10f, 0.90f, 0.95f, 1};
inline constexpr engine::Color kSpark{1.0f, 0.85f, 0.10f, 1};

/// An arena: a camera looking down at a 64 x 64 terrain with gentle hills, painted grass with a
/// lava pool ("Lava" layer) on the right, a blue capsule ("Hero") standing in the middle with a
/// half-full world-space health bar ("HealthBar", 1.6 x 0.24 units, 1.6 above its centre), a white
/// sphere ("Orb") floating 1.5 units above the grass on the left, a cyan aiming line ("AimLine")
/// from the hero's feet at z 33 to 39, yellow sparks ("Sparks", a particle system) rising from
/// (40, 1.5 over the ground, 26), and `crowd` more shapes (boxes,
/// spheres and capsules in turn) standing in rows around it.
void BuildArenaScene(engine::Scene& scene, int crowd);
/// Just a camera: the baseline for measuring what drawing a scene costs.
void BuildEmptyScene(engine::Scene& scene);

}  // namespace render_testing
