/*
 * Builds the widgets that scenes are laid out from. Each builder except the canvas goes through
 * one helper that creates the child object, places its rectangle and puts it on the UI layer; the
 * builder then adds its components and returns the main one, so a caller can restyle it or connect
 * handlers. Button and toggle captions come from the label builder, with their colour overridden
 * afterwards.
 */
#include "content/ui_kit.h"

#include "content/sound_effects.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/core/layer_names.h"

namespace content::ui {
namespace {

engine::Object& Child(engine::Object& parent, const std::string& name, engine::Vec2 center,
                      engine::Vec2 size) {
  engine::Object& o = parent.scene().CreateObject(name, &parent.transform());
  auto& rect = o.AddComponent<engine::UiRect>();
  rect.anchoredPosition = center;
  rect.sizeDelta = size;
  // Set on each object by hand, as nothing here copies the layer from the parent.
  o.layer = game::layers::kUi;
  return o;
}

}  // namespace

engine::Object& Canvas(engine::Scene& scene, const std::string& name) {
  engine::Object& o = scene.CreateObject(name);
  o.layer = game::layers::kUi;
  auto& canvas = o.AddComponent<engine::Canvas>();
  canvas.referenceResolution = {1920, 1080};
  // Halfway between matching width and matching height, so a screen that isn't 16:9 is scaled by
  // both.
  canvas.matchWidthOrHeight = 0.5f;
  o.AddComponent<engine::UiRect>().Stretch();
  return o;
}

engine::Object& Panel(engine::Object& parent, const std::string& name, engine::Vec2 center,
                      engine::Vec2 size) {
  return Child(parent, name, center, size);
}

engine::Text& Label(engine::Object& parent, const std::string& name, engine::Vec2 center,
                    engine::Vec2 size, const std::string& text, int fontSize) {
  auto& t = Child(parent, name, center, size).AddComponent<engine::Text>(text);
  t.fontSize = fontSize;
  // Light on the menu's dark backdrop; widgets with light faces set their own.
  t.color = {0.93f, 0.94f, 0.97f, 1};
  t.alignment = engine::TextAnchor::MiddleCenter;
  // Text lies over the widget it captions; if it took raycasts, a press on a button's caption
  // would land on the text instead of the button's image.
  t.raycastTarget = false;
  return t;
}

engine::Button& Button(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       engine::Vec2 size, const std::string& caption) {
  engine::Object& o = Child(parent, name, center, size);
  o.AddComponent<engine::Image>("button").color = {0.18f, 0.22f, 0.35f, 1};
  auto& b = o.AddComponent<engine::Button>();
  b.clickSound = kClickSound;
  auto& text = Label(o, "Text", {0, 0}, size, caption);
  text.color = engine::Color::White();
  return b;
}

engine::Slider& Slider(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       engine::Vec2 size, float min, float max, bool wholeNumbers) {
  engine::Object& o = Child(parent, name, center, size);
  o.AddComponent<engine::Image>("slider").color = {0.1f, 0.1f, 0.1f, 0.8f};
  auto& s = o.AddComponent<engine::Slider>();
  s.SetWholeNumbers(wholeNumbers);
  s.SetMinValue(min);
  s.SetMaxValue(max);
  // A display, not a control.
  s.interactable = false;
  return s;
}

engine::Toggle& Toggle(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       const std::string& caption) {
  // The row is 320 by 48, so its left edge is at -160. The 38-wide box centred at -136 starts at
  // -155, leaving the same 5 units at the left as above and below it.
  engine::Object& o = Child(parent, name, center, {320, 48});
  o.AddComponent<engine::Image>("toggle").color = {0.18f, 0.22f, 0.35f, 1};
  auto& t = o.AddComponent<engine::Toggle>();
  // An empty box that the check mark fills: off reads as off, not as nothing.
  auto& box = Child(o, "Box", {-136, 0}, {38, 38}).AddComponent<engine::Image>();
  box.color = {0.04f, 0.05f, 0.09f, 1};
  box.raycastTarget = false;
  auto& mark = Child(o, "Checkmark", {-136, 0}, {32, 32}).AddComponent<engine::Image>("check");
  mark.raycastTarget = false;
  // The toggle shows and hides this graphic only; the box behind it stays, with a 3-unit rim round
  // the 32-wide mark.
  t.graphic = &mark;
  // Spans -106 to 154, which leaves 11 units after the box and 6 before the row's right edge.
  Label(o, "Label", {24, 0}, {260, 48}, caption, 28).color = engine::Color::White();
  return t;
}

engine::InputField& Input(engine::Object& parent, const std::string& name, engine::Vec2 center,
                          engine::Vec2 size, const std::string& placeholder) {
  engine::Object& o = Child(parent, name, center, size);
  o.AddComponent<engine::Image>("input").color = engine::Color::White();
  auto& field = o.AddComponent<engine::InputField>();
  field.placeholder = placeholder;
  // Applies to every field built here; a caller needing longer input must raise it on the returned
  // field.
  field.SetCharacterLimit(24);
  return field;
}

}  // namespace content::ui
