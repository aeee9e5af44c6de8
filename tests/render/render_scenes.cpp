/*
 * Builds scenes from fixed positions, sizes and named colours, so that a test can work out which
 * colour belongs at which pixel. The menu scene hangs every widget under one panel on a scaled
 * canvas. The arena scene sets up its terrain first, because the shapes, the aiming line and the
 * sparks take their height from it. Small helpers create an object, add a component and return a
 * reference, which the builders then use for further settings.
 */
#include "tests/render/render_scenes.h"

#include "engine/core/camera.h"
#include "engine/core/mesh_renderer.h"
#include "engine/core/scene.h"
#include "engine/fx/line_renderer.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/terrain.h"
#include "engine/ui/ui.h"

#include <cmath>
#include <string>
#include <vector>

namespace render_testing {

using namespace engine;

namespace {

// An immediate-mode label in the top-right corner, like a frame-rate counter.
class CornerLabel : public Component {
 public:
  // The rectangle counts from the top left with y down, unlike the screen rectangles of the canvas
  // widgets.
  void OnGUI() override {
    Gui::Label(kCornerLabel, "60 FPS",
               {kCornerLabelPixels, Color::White(), TextAnchor::UpperRight});
  }
};

Object& UiObject(Scene& scene, const std::string& name, Transform& parent, Vec2 position,
                 Vec2 size) {
  Object& o = scene.CreateObject(name, &parent);
  auto& r = o.AddComponent<UiRect>();
  r.anchoredPosition = position;
  r.sizeDelta = size;
  return o;
}

// Returns the new Image so that callers can go on to set its fill or hand it to a toggle.
Image& Paint(Object& o, Color c, std::string sprite = {}) {
  auto& image = o.AddComponent<Image>(std::move(sprite));
  image.color = c;
  return image;
}

Text& Label(Object& o, std::string text, int size, Color c) {
  auto& t = o.AddComponent<Text>(std::move(text));
  t.fontSize = size;
  t.color = c;
  t.alignment = TextAnchor::MiddleCenter;
  return t;
}

}  // namespace

void BuildMenuScene(Scene& scene) {
  Object& camera = scene.CreateObject("Main Camera");
  camera.tag = "MainCamera";
  camera.AddComponent<Camera>().backgroundColor = kBackground;

  Object& canvasObject = scene.CreateObject("Canvas");
  auto& canvas = canvasObject.AddComponent<Canvas>();
  canvas.referenceResolution = {kReferenceWidth, kReferenceHeight};
  // At 640 x 360 both axes are exactly half the reference size, so the scale is 0.5 whatever the
  // weight between width and height.
  canvas.matchWidthOrHeight = 0.5f;
  Transform& root = canvasObject.transform();

  Object& panel = UiObject(scene, "Panel", root, {0, 0}, {900, 560});
  Paint(panel, kPanel);
  Transform& p = panel.transform();

  Label(UiObject(scene, "Title", p, {0, 200}, {800, 100}), "ARCANE ARENA", 64, kLabel);

  Object& play = UiObject(scene, "PlayButton", p, {0, 40}, {360, 100});
  Paint(play, kButton);
  play.AddComponent<Button>();
  Object& playLabel = UiObject(scene, "Label", play.transform(), {0, 0}, {0, 0});
  playLabel.GetComponent<UiRect>()->Stretch();
  Label(playLabel, "PLAY", 48, kLabel);

  Object& locked = UiObject(scene, "LockedButton", p, {0, -90}, {360, 100});
  Paint(locked, kButton);
  // Painted with the same colour as the play button, so a difference between the two in a
  // screenshot comes from their state.
  locked.AddComponent<Button>().interactable = false;

  Object& volume = UiObject(scene, "Volume", p, {0, -200}, {500, 30});
  Paint(volume, kTrack);
  volume.AddComponent<Slider>().SetValue(0.5f);

  Object& cooldown = UiObject(scene, "Cooldown", p, {-330, 40}, {120, 120});
  auto& ring = Paint(cooldown, kCooldown);
  ring.type = ImageType::Filled;
  ring.fillMethod = FillMethod::Radial360;
  // The menu test expects the left half of the ring to show and the right half to leave the panel
  // visible.
  ring.SetFillAmount(0.5f);

  Paint(UiObject(scene, "Knob", p, {330, 40}, {120, 120}), kKnob, "Knob");

  Object& sound = UiObject(scene, "Sound", p, {330, -150}, {60, 60});
  Paint(sound, kTrack);
  Object& check = UiObject(scene, "Checkmark", sound.transform(), {0, 0}, {40, 40});
  auto& mark = Paint(check, kField);
  // The toggle holds a pointer to the checkmark's Image, so the checkmark has to be built first
  // and must not be removed while the toggle uses it.
  sound.AddComponent<Toggle>().graphic = &mark;

  Object& name = UiObject(scene, "Name", p, {-330, -150}, {200, 60});
  Paint(name, kField);
  name.AddComponent<InputField>().SetText("Merlin");

  scene.CreateObject("Frame Rate").AddComponent<CornerLabel>();
}

namespace {

Object& AddCamera(Scene& scene) {
  Object& camera = scene.CreateObject("Main Camera");
  camera.tag = "MainCamera";
  camera.AddComponent<Camera>().backgroundColor = kBackground;
  return camera;
}

}  // namespace

void BuildEmptyScene(Scene& scene) { AddCamera(scene); }

void BuildArenaScene(Scene& scene, int crowd) {
  // From behind and above the arena's near edge, looking down at its middle.
  Object& camera = AddCamera(scene);
  camera.transform().SetPosition({32, 18, 4});
  // Has to follow SetPosition, since the viewing direction depends on where the camera stands.
  camera.transform().LookAt({32, 0, 30});

  Object& ground = scene.CreateObject("Terrain");
  // 65 samples per side make 64 steps of one unit across the 64-unit terrain.
  constexpr int kGrid = 65;
  auto& terrain = ground.AddComponent<Terrain>(kGrid, Vec3{64, 0, 64}, 64);
  std::vector<float> heights(static_cast<std::size_t>(kGrid) * kGrid);
  for (int z = 0; z < kGrid; ++z) {
    for (int x = 0; x < kGrid; ++x) {
      // Rows run along z: the sample at x 32, z 2 is at index 2 * 65 + 32 = 162. The product of
      // sine and cosine keeps heights between -0.6 and 0.6.
      heights[static_cast<std::size_t>(z) * kGrid + x] =
          0.6f * std::sin(static_cast<float>(x) * 0.3f) * std::cos(static_cast<float>(z) * 0.25f);
    }
  }
  // Everything below that calls SampleHeight relies on the heights being set by now.
  terrain.SetHeights(std::move(heights));
  terrain.SetLayers({{"Ground", kGrass}, {"Lava", kLava}});
  // Layer 1 is the second entry of the list above, the lava; reordering the layers would change
  // what is painted. The pool reaches from x 43 to 57.
  terrain.PaintCircle(1, {50, 0, 32}, 7);

  auto stand = [&](const std::string& name, PrimitiveKind kind, Vec3 size, Color color, float x,
                   float z) -> Object& {
    Object& o = scene.CreateObject(name);
    // The position is the shape's centre, so half its height is added to rest it on the ground:
    // the 2-unit hero is centred 1 unit up. The ground is sampled under the centre alone, so on a
    // slope the edges may sink in or hang over.
    o.transform().SetPosition({x, terrain.SampleHeight({x, 0, z}) + size.y / 2, z});
    o.AddComponent<MeshRenderer>(kind, size, color);
    return o;
  };
  Object& hero = stand("Hero", PrimitiveKind::Capsule, {0.8f, 2, 0.8f}, kHero, 32, 32);

  // A world-space health bar over the hero, half full: 160 x 24 canvas units of 0.01 each.
  Object& bar = scene.CreateObject("HealthBar", &hero.transform());
  bar.transform().SetLocalPosition({0, 1.6f, 0});
  bar.transform().SetLocalScale(Vec3{0.01f});
  bar.AddComponent<Canvas>().renderMode = CanvasRenderMode::WorldSpace;
  bar.AddComponent<UiRect>().sizeDelta = {160, 24};
  Paint(bar, kTrack);
  Object& fill = UiObject(scene, "HealthFill", bar.transform(), {0, 0}, {0, 0});
  fill.GetComponent<UiRect>()->Stretch();
  auto& health = Paint(fill, kLava);
  health.type = ImageType::Filled;
  health.fillMethod = FillMethod::Horizontal;
  health.SetFillAmount(0.5f);
  // An aiming line from the hero's feet straight ahead.
  auto& aim = scene.CreateObject("AimLine").AddComponent<LineRenderer>();
  // Sampled at z 36, the middle of the line, and used for both ends, so the line is level and does
  // not follow the hills. The extra 0.3 lifts it off the ground.
  const float y = terrain.SampleHeight({32, 0, 36}) + 0.3f;
  aim.SetPositionCount(2);
  aim.SetPositions({{32, y, 33}, {32, y, 39}});
  aim.SetWidth(0.3f);
  aim.SetColor(kAim);

  // Sparks drifting out of a point over the grass on the right.
  Object& sparks = scene.CreateObject("Sparks");
  sparks.transform().SetPosition({40, terrain.SampleHeight({40, 0, 26}) + 1.5f, 26});
  auto& ps = sparks.AddComponent<ParticleSystem>();
  ps.main.startLifetime = 4;
  ps.main.startSpeed = 0.5f;
  ps.main.startSize = 0.5f;
  ps.main.startColor = kSpark;
  // With a 4-second lifetime this levels off at about 40 * 4 = 160 live sparks, each drifting up
  // to 0.5 * 4 = 2 units.
  ps.emission.rateOverTime = 40;
  ps.shape.shape = ParticleSystemShape::Sphere;
  ps.shape.radius = 0.3f;
  // A fixed seed keeps the spark pattern repeatable, so pictures can be compared between runs.
  ps.randomSeed = 7;

  // Floats above the grass, so its shadow shows beside it from the camera.
  Object& orb = stand("Orb", PrimitiveKind::Sphere, {1, 1, 1}, kOrb, 20, 30);
  // The sphere already rests on the ground with its centre 0.5 up, so this puts the centre 2 units
  // above it.
  orb.transform().Translate({0, 1.5f, 0}, Space::World);

  constexpr PrimitiveKind kKinds[] = {PrimitiveKind::Box, PrimitiveKind::Sphere,
                                      PrimitiveKind::Capsule};
  const int perRow = 25;
  for (int i = 0; i < crowd; ++i) {
    // Fills rows of 25: shape 27 is column 2 of row 1, at x 4 + 2 * 2.3 = 8.6 and z 6 + 2.6 = 8.6.
    // Row 22 ends up at z 63.2, so 575 shapes fit before a row passes the terrain's edge at 64.
    const float x = 4 + static_cast<float>(i % perRow) * 2.3f;
    const float z = 6 + static_cast<float>(i / perRow) * 2.6f;
    // Colours repeat every 7 shapes and kinds every 3, so the same pairing comes back after 21.
    const float hue = static_cast<float>(i % 7) / 7.0f;
    stand("Crowd " + std::to_string(i), kKinds[i % 3], {0.9f, 1.2f, 0.9f},
          {0.5f + 0.5f * hue, 0.7f - 0.4f * hue, 0.3f + 0.2f * hue, 1}, x, z);
  }
}

}  // namespace render_testing
