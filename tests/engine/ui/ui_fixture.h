// A screen-space canvas on a 1920x1080 screen (one canvas unit per pixel) and helpers that place
// widgets by their bottom-left corner, so expected screen rectangles read straight off a case.
#pragma once

#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include "tests/support/test_world.h"

namespace ui_test {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Load("T", [this](engine::Scene& s) {
      scene = &s;
      canvas = &s.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
    });
  }

  engine::UiInput& input() { return world.engine.System<engine::UiSystem>().input(); }
  engine::UiSystem& ui() { return world.engine.System<engine::UiSystem>(); }

  /// An object with a UiRect anchored and pivoted at its parent's bottom-left corner.
  engine::Object& Place(const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                        engine::Object* parent = nullptr) {
    engine::Object& o = scene->CreateObject(name, &(parent ? parent : canvas)->transform());
    auto& r = o.AddComponent<engine::UiRect>();
    r.anchorMin = r.anchorMax = r.pivot = {0, 0};
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    return o;
  }

  /// A placed object with an Image (a raycast target) on it.
  engine::Object& Panel(const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                        engine::Object* parent = nullptr) {
    engine::Object& o = Place(name, pos, size, parent);
    o.AddComponent<engine::Image>();
    return o;
  }

  /// The name of the topmost object under `p`, or "" for none.
  std::string TopAt(engine::Vec2 p) {
    engine::Graphic* g = ui().Raycast(p);
    return g ? g->object().name() : "";
  }

  testing_support::TestWorld world;
  engine::Scene* scene = nullptr;
  engine::Object* canvas = nullptr;
};

}  // namespace ui_test
