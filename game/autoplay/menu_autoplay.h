// The menu half of --autoplay: on every arrival in the main menu it goes through the menu as a
// player would, by tapping its widgets: opens the spell shop and looks at a spell (buying and
// using the first one the gold pays for), closes the shop with a tap outside, watches the gold
// advertisement when one is ready, opens the level slider and starts its newest unlocked level
// (the first one on a fresh profile). Lives on a persistent object; Update on the main thread.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

class MainMenuManager;

class MenuAutoplay : public engine::Component {
 public:
  /// Makes the persistent driver object.
  static MenuAutoplay& Install(engine::Engine& engine);

  // Scene configuration.

  /// Seconds between two taps.
  float pause = 1.0f;

  // Engine callbacks.
  void Update() override;

 private:
  enum class Step {
    OpenShop,
    InspectSpell,
    Buy,
    Use,
    CloseShop,
    WatchAd,
    OpenSlider,
    StartLevel,
    Done
  };
  /// Taps the centre of the object at `path` under the menu's canvas; false when it is not
  /// there or not shown.
  bool Tap(const std::string& path);
  void Next(Step step);

  engine::Ref<MainMenuManager> mMenu;
  Step mStep = Step::Done;
  double mDue = 0;
  std::string mSpellEntry;
  int mGlides = 0;
};

}  // namespace game
