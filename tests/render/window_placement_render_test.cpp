// The window keeps its size between runs: it opens at the size kept in the profile folder (or the
// options' when none is kept or the file is damaged) and keeps what the player resizes it to.
#include "engine/platform/window_placement.h"
#include "engine/render/window_app.h"
#include "engine/ui/ui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/render/png_check.h"
#include "tests/render/screenshot_dir.h"
#include "tests/render/test_display.h"
#include "tests/support/test_world.h"

namespace {

// Resizes the window as a player dragging its corner would, on the frame it is told.
class Resizer : public engine::Component {
 public:
  int atFrame = 2;
  glm::ivec2 size{0, 0};
  void Update() override {
    if (++mFrame != atFrame) return;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_SetWindowSize(w, size.x, size.y);
  }

 private:
  int mFrame = 0;
};

struct PlacementCase {
  const char* name;
  const char* stored;  // the file's text before the run, or null for no file
  std::optional<glm::ivec2> resizeTo;
  glm::ivec2 lastFrame;  // the size of the run's last frame
  std::optional<engine::WindowPlacement> keptAfter;
};

const PlacementCase kPlacements[] = {
    {"NothingKeptOpensAtTheOptions", nullptr, std::nullopt, {640, 360}, std::nullopt},
    {"KeptSize", "800 480 0", std::nullopt, {800, 480}, engine::WindowPlacement{800, 480, false}},
    {"DamagedFileOpensAtTheOptions", "800 x 0", std::nullopt, {640, 360}, std::nullopt},
    {"AResizeIsKept",
     nullptr,
     glm::ivec2{720, 400},
     {720, 400},
     engine::WindowPlacement{720, 400, false}},
};

class WindowPlacementRender : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementRender, OpensAtTheKeptSizeAndKeepsAResize) {
  REQUIRE_DISPLAY();
  const PlacementCase& k = GetParam();
  render_testing::ScreenshotDir dir("window-placement");
  const auto file = dir.path() / std::string(engine::kWindowPlacementFile);
  if (k.stored != nullptr) std::ofstream(file) << k.stored;

  testing_support::TestWorld world;
  world.Load("Empty", [&](engine::Scene& s) {
    if (k.resizeTo) s.CreateObject("Resizer").AddComponent<Resizer>().size = *k.resizeTo;
  });
  engine::render::WindowOptions options;
  options.width = 640;
  options.height = 360;
  options.frames = 8;  // a resize shows a frame or two after it is asked for
  options.placementFile = file;
  const auto shot = dir.path() / "last.png";
  options.screenshot = shot;
  ASSERT_EQ(engine::render::RunWindowed(world.engine, options), 0);
  const render_testing::Png last(shot);
  EXPECT_EQ(last.width(), k.lastFrame.x);
  EXPECT_EQ(last.height(), k.lastFrame.y);
  // A damaged file is left for the player's next resize to replace; an unchanged size is not
  // written again.
  if (k.keptAfter) {
    EXPECT_EQ(engine::LoadWindowPlacement(file), k.keptAfter);
  } else {
    EXPECT_EQ(engine::LoadWindowPlacement(file), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowPlacementRender, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
