#include "tests/render/render_scenes.h"

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"

#include <string>

namespace render_testing {

using namespace engine;

namespace {

Object& UiObject(Scene& scene, const std::string& name, Transform& parent, Vec2 position,
                 Vec2 size) {
  Object& o = scene.CreateObject(name, &parent);
  auto& r = o.AddComponent<UiRect>();
  r.anchoredPosition = position;
  r.sizeDelta = size;
  return o;
}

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
  locked.AddComponent<Button>().interactable = false;

  Object& volume = UiObject(scene, "Volume", p, {0, -200}, {500, 30});
  Paint(volume, kTrack);
  volume.AddComponent<Slider>().SetValue(0.5f);

  Object& cooldown = UiObject(scene, "Cooldown", p, {-330, 40}, {120, 120});
  auto& ring = Paint(cooldown, kCooldown);
  ring.type = ImageType::Filled;
  ring.fillMethod = FillMethod::Radial360;
  ring.SetFillAmount(0.5f);

  Paint(UiObject(scene, "Knob", p, {330, 40}, {120, 120}), kKnob, "Knob");

  Object& sound = UiObject(scene, "Sound", p, {330, -150}, {60, 60});
  Paint(sound, kTrack);
  Object& check = UiObject(scene, "Checkmark", sound.transform(), {0, 0}, {40, 40});
  auto& mark = Paint(check, kField);
  sound.AddComponent<Toggle>().graphic = &mark;

  Object& name = UiObject(scene, "Name", p, {-330, -150}, {200, 60});
  Paint(name, kField);
  name.AddComponent<InputField>().SetText("Merlin");
}

}  // namespace render_testing
