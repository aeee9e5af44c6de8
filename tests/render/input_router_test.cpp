// SDL events reach the UI and the game as a player's would: window coordinates are flipped into
// the UI's bottom-left screen space, touches and the mouse press widgets, typing edits the focused
// field, and Escape reaches the game only when no field takes it. Also: which displays count.
#include "engine/render/input_router.h"

#include "engine/input/input_actions.h"
#include "engine/render/sdl_window.h"
#include "engine/render/window_app.h"
#include "engine/ui/ui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/render/render_scenes.h"
#include "tests/render/test_display.h"
#include "tests/support/test_world.h"

using namespace engine;
using engine::render::InputRouter;
using engine::render::SdlWindow;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

class FocusRecorder : public Component {
 public:
  void OnApplicationFocus(bool focus) override { seen += focus ? "+" : "-"; }
  std::string seen;
};

class InputRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    world.Load("Menu", render_testing::BuildMenuScene);
    world.engine.System<UiSystem>().SetScreenSize(kWidth, kHeight);
    window = std::make_unique<SdlWindow>("input test", kWidth, kHeight, false);
    router = std::make_unique<InputRouter>(world.engine, *window, [this] { ++escapes; });
    Object::Find("PlayButton")->GetComponent<Button>()->onClick.Connect([this] { ++clicks; });
  }

  /// The centre of a UI object in window coordinates (top-left origin).
  Vec2 WindowPointOf(const char* name) {
    const Rect r = ScreenRectOf(*Object::Find(name));
    return {r.center().x, static_cast<float>(kHeight) - r.center().y};
  }

  void Mouse(Uint32 type, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    router->Handle(e);
  }
  void Finger(Uint32 type, SDL_FingerID finger, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = finger;
    e.tfinger.x = at.x / kWidth;
    e.tfinger.y = at.y / kHeight;
    router->Handle(e);
  }
  void Key(SDL_Keycode key, int repeat = 0, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.repeat = static_cast<Uint8>(repeat);
    router->Handle(e);
  }
  void KeyUp(SDL_Keycode key) { Key(key, 0, false); }
  InputActions& actions() { return world.engine.System<InputActions>(); }
  void Type(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    router->Handle(e);
  }

  testing_support::TestWorld world;
  std::unique_ptr<SdlWindow> window;
  std::unique_ptr<InputRouter> router;
  int clicks = 0;
  int escapes = 0;
};

TEST_F(InputRouterTest, MouseAndTouchPressWidgetsWhereTheyAreDrawn) {
  const Vec2 play = WindowPointOf("PlayButton");
  // The same point mirrored top to bottom lies on the locked button: a missing flip presses it.
  Mouse(SDL_MOUSEBUTTONDOWN, play);
  Mouse(SDL_MOUSEBUTTONUP, play);
  EXPECT_EQ(clicks, 1);

  // SDL's mouse copy of a touch must not press a second time.
  SDL_Event copy{};
  copy.type = SDL_MOUSEBUTTONDOWN;
  copy.button.which = SDL_TOUCH_MOUSEID;
  copy.button.button = SDL_BUTTON_LEFT;
  copy.button.x = static_cast<int>(play.x);
  copy.button.y = static_cast<int>(play.y);
  router->Handle(copy);
  copy.type = SDL_MOUSEBUTTONUP;
  router->Handle(copy);
  EXPECT_EQ(clicks, 1);

  // A finger held on the slider does not disturb a tap of another finger on the button.
  auto* volume = Object::Find("Volume")->GetComponent<Slider>();
  const Rect v = ScreenRectOf(volume->object());
  Finger(SDL_FINGERDOWN, 7, {v.x + v.width * 0.9f, static_cast<float>(kHeight) - v.center().y});
  Finger(SDL_FINGERDOWN, 8, play);
  Finger(SDL_FINGERUP, 8, play);
  EXPECT_EQ(clicks, 2);
  EXPECT_NEAR(volume->value(), 0.9f, 0.02f);
  EXPECT_TRUE(world.engine.System<UiSystem>().input().IsPointerHeld());
}

TEST_F(InputRouterTest, TypingEditsTheFocusedFieldAndEscapeLeavesItFirst) {
  auto* field = Object::Find("Name")->GetComponent<InputField>();
  Mouse(SDL_MOUSEBUTTONDOWN, WindowPointOf("Name"));
  Mouse(SDL_MOUSEBUTTONUP, WindowPointOf("Name"));
  ASSERT_TRUE(field->isFocused());

  Type("\xC3\xA9");  // é
  EXPECT_EQ(field->text(), "Merlin\xC3\xA9");
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "Merlin");
  Key(SDLK_ESCAPE);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(escapes, 0) << "Escape closed the field, it must not also open the menu";

  Key(SDLK_ESCAPE);
  Key(SDLK_ESCAPE, 1);  // held: the repeats are not new presses
  EXPECT_EQ(escapes, 1);
}

// F11 and Alt+Enter switch fullscreen and back, also while a field has the focus; Enter alone
// still submits the field, and neither reaches the game as a key.
TEST_F(InputRouterTest, F11AndAltEnterSwitchFullscreen) {
  auto keyWithMod = [this](SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    router->Handle(e);
  };
  // Focused first: the pointer's window coordinates hold only at the window's first size.
  auto* field = Object::Find("Name")->GetComponent<InputField>();
  std::string submitted;
  field->onSubmit.Connect([&](const std::string& t) { submitted = t; });
  Mouse(SDL_MOUSEBUTTONDOWN, WindowPointOf("Name"));
  Mouse(SDL_MOUSEBUTTONUP, WindowPointOf("Name"));
  ASSERT_TRUE(field->isFocused());
  ASSERT_FALSE(window->fullscreen());
  keyWithMod(SDLK_RETURN, KMOD_RALT);
  EXPECT_TRUE(window->fullscreen());
  EXPECT_EQ(submitted, "");
  Key(SDLK_F11);
  EXPECT_FALSE(window->fullscreen());
  Key(SDLK_RETURN);
  EXPECT_EQ(submitted, "Merlin");

  Key(SDLK_F11);
  EXPECT_TRUE(window->fullscreen());
  Key(SDLK_F11, 1);  // held: no second switch
  EXPECT_TRUE(window->fullscreen());
  keyWithMod(SDLK_KP_ENTER, KMOD_LALT);
  EXPECT_FALSE(window->fullscreen());
  EXPECT_EQ(actions().move(), Vec2(0, 0));
}

// The last pointer press says which device the player uses: a finger or the mouse.
TEST_F(InputRouterTest, APressTellsTouchFromTheMouse) {
  const Vec2 play = WindowPointOf("PlayButton");
  Finger(SDL_FINGERDOWN, 3, play);
  Finger(SDL_FINGERUP, 3, play);
  EXPECT_EQ(actions().device(), InputDevice::Touch);
  Mouse(SDL_MOUSEBUTTONDOWN, play);
  Mouse(SDL_MOUSEBUTTONUP, play);
  EXPECT_EQ(actions().device(), InputDevice::KeysAndMouse);
}

TEST_F(InputRouterTest, KeysAndControllersDriveTheActions) {
  Key(SDLK_w);
  EXPECT_EQ(actions().move(), Vec2(0, 1));
  Key(SDLK_LSHIFT);
  Key(SDLK_SPACE);
  EXPECT_TRUE(actions().sprint());
  EXPECT_TRUE(actions().jump());
  KeyUp(SDLK_SPACE);
  KeyUp(SDLK_w);
  Key(SDLK_LEFT);
  EXPECT_EQ(actions().move(), Vec2(-1, 0));

  // Keys held while the window loses focus never see their release.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  router->Handle(focus);
  EXPECT_EQ(actions().move(), Vec2(0, 0));
  EXPECT_FALSE(actions().sprint());

  // Pushing the left stick away from the player reads +y; SDL reports it as -y.
  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  axis.caxis.value = -32767;
  router->Handle(axis);
  EXPECT_NEAR(actions().move().y, 1, 1e-3f);
  SDL_Event button{};
  button.type = SDL_CONTROLLERBUTTONDOWN;
  button.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  router->Handle(button);
  EXPECT_TRUE(actions().jump());

  // Spell slots: keys 1-3 and X, Y, B, each press counted.
  Key(SDLK_1);
  EXPECT_TRUE(actions().spellHeld(0));
  KeyUp(SDLK_1);
  EXPECT_FALSE(actions().spellHeld(0));
  button.cbutton.button = SDL_CONTROLLER_BUTTON_Y;
  router->Handle(button);
  EXPECT_TRUE(actions().spellHeld(1));
  EXPECT_EQ(actions().spellPresses(0), 1);
  EXPECT_EQ(actions().spellPresses(1), 1);

  // The pointer's place, from the screen's centre in half screen heights, +y up.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = kWidth / 2 + kHeight / 4;
  motion.motion.y = kHeight / 4;
  router->Handle(motion);
  EXPECT_TRUE(actions().pointerInside());
  EXPECT_NEAR(actions().pointer().x, 0.5f, 0.02f);
  EXPECT_NEAR(actions().pointer().y, 0.5f, 0.02f);
}

// Events arrive outside the frame: a game handler that throws from one must not end the game.
TEST_F(InputRouterTest, AThrowingHandlerIsLoggedAndInputGoesOn) {
  actions().jumpChanged.Connect([](bool) { throw std::runtime_error("jump failed"); });
  auto throwingRouter = std::make_unique<InputRouter>(
      world.engine, *window, [] { throw std::runtime_error("menu failed"); });
  ConsoleCapture console;
  EXPECT_NO_THROW(Key(SDLK_SPACE));
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  EXPECT_NO_THROW(throwingRouter->Handle(escape));
  EXPECT_TRUE(console.Contains("EXCEPTION jump failed"));
  EXPECT_TRUE(console.Contains("EXCEPTION menu failed"));
  Mouse(SDL_MOUSEBUTTONDOWN, WindowPointOf("PlayButton"));
  Mouse(SDL_MOUSEBUTTONUP, WindowPointOf("PlayButton"));
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputRouterTest, TypingInAFieldDoesNotWalk) {
  Mouse(SDL_MOUSEBUTTONDOWN, WindowPointOf("Name"));
  Mouse(SDL_MOUSEBUTTONUP, WindowPointOf("Name"));
  Key(SDLK_d);
  EXPECT_EQ(actions().move(), Vec2(0, 0));
}

TEST_F(InputRouterTest, WindowFocusReachesComponents) {
  auto& recorder = Object::Create("Recorder").AddComponent<FocusRecorder>();
  world.Frames(1);  // components hear callbacks once they have started
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  router->Handle(e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  router->Handle(e);
  EXPECT_EQ(recorder.seen, "-+");

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  router->Handle(quit);
  EXPECT_TRUE(router->quitRequested());
}

}  // namespace

namespace {

/// Sets or clears environment variables for one scope, restoring them after.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    mSaved.push_back({name, old != nullptr, old ? old : ""});
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
      it->had ? setenv(it->name.c_str(), it->value.c_str(), 1) : unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> mSaved;
};

TEST(DisplayAvailableTest, CountsOnlyDisplaysSomeoneCanSee) {
  struct Case {
    const char* name;
    const char* display;
    const char* driver;
    bool available;
  };
  // SDL falls back to its invisible offscreen driver when nothing else opens; the game must
  // then run headless instead of drawing into nowhere.
  const Case cases[] = {
      {"no display at all", nullptr, nullptr, false},
      {"an X display nobody serves", ":987", nullptr, false},
      {"the offscreen driver asked for by name", nullptr, "offscreen", true},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", c.driver);
    EXPECT_EQ(engine::render::DisplayAvailable(), c.available) << c.name;
  }
}

}  // namespace
