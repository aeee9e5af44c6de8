// The immediate-mode label: drawn per frame from OnGUI, gone the frame it is not drawn.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_fixture.h"

namespace {

class Counter : public engine::Component {
 public:
  bool show = true;
  void OnGUI() override {
    if (!show) return;
    engine::Gui::skin().label.fontSize = 30;
    engine::Gui::Label({engine::Screen::width() - 150.0f, 150, 200, 200}, "FPS: 60");
  }
};

class GuiTest : public ui_test::UiFixture {};

TEST_F(GuiTest, LabelsLastOneFrame) {
  auto& counter = scene->CreateObject("fps").AddComponent<Counter>();
  world.Frames(1);
  ASSERT_EQ(engine::Gui::Labels().size(), 1u);
  const auto& label = engine::Gui::Labels()[0];
  EXPECT_EQ(label.text, "FPS: 60");
  EXPECT_EQ(label.rect, (engine::Rect{1770, 150, 200, 200}));
  EXPECT_EQ(label.style.fontSize, 30);

  world.Frames(1);
  EXPECT_EQ(engine::Gui::Labels().size(), 1u);  // drawn again, not piled up

  counter.show = false;
  world.Frames(1);
  EXPECT_TRUE(ui().gui().labels.empty());  // what the front end draws from
  EXPECT_TRUE(engine::Gui::Labels().empty());
  EXPECT_EQ(engine::Gui::skin().label.fontSize, 30);  // the skin keeps its changes
}

}  // namespace
