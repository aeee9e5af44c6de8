// Small builders for the menu widgets of content scenes: a screen canvas and widgets placed by
// centre position and size on its 1920x1080 reference layout (origin at the centre, y up).
#pragma once

#include "engine/core/math.h"

#include <string>

namespace engine {
class Button;
class Object;
class Scene;
class Slider;
class Text;
class Toggle;
class InputField;
}  // namespace engine

namespace content::ui {

/// A full-screen, screen-space canvas scaled from 1920x1080.
engine::Object& Canvas(engine::Scene& scene, const std::string& name);
/// An empty UI object (a group) at `center` with `size`.
engine::Object& Panel(engine::Object& parent, const std::string& name, engine::Vec2 center,
                      engine::Vec2 size);
engine::Text& Label(engine::Object& parent, const std::string& name, engine::Vec2 center,
                    engine::Vec2 size, const std::string& text, int fontSize = 32);
/// A button with a background image and a caption.
engine::Button& Button(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       engine::Vec2 size, const std::string& caption);
engine::Slider& Slider(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       engine::Vec2 size, float min, float max, bool wholeNumbers);
engine::Toggle& Toggle(engine::Object& parent, const std::string& name, engine::Vec2 center,
                       const std::string& caption);
engine::InputField& Input(engine::Object& parent, const std::string& name, engine::Vec2 center,
                          engine::Vec2 size, const std::string& placeholder);

}  // namespace content::ui
