#include "game/autoplay/panel_navigator.h"

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/ui.h"
#include "game/level/level_manager.h"
#include "game/level/reward_manager.h"

#include <vector>

namespace game {

void PanelNavigator::NewLevel() {
  mOverFor = 0;
  mTapAgainIn = 0;
}

void PanelNavigator::Leave(const LevelManager* level, const RewardManager* rewards, float dt) {
  mTapAgainIn -= dt;
  if (mTapAgainIn > 0) return;
  engine::Object* panel = nullptr;
  if (rewards != nullptr) {
    if (engine::Object* done = rewards->levelCompletedMenu.get(); done && done->activeInHierarchy())
      panel = done;
  }
  if (panel == nullptr && level != nullptr) {
    if (engine::Object* over = level->gameOverMenu.get(); over && over->activeInHierarchy())
      panel = over;
  }
  std::vector<engine::Button*> buttons;
  if (panel != nullptr) {
    buttons = panel->GetComponentsInChildren<engine::Button>();
  } else if (level != nullptr && level->tutorialEnabled) {
    // The tutorial's own way out.
    if (engine::Object* exit = engine::Object::Find("ExitButton")) {
      if (auto* button = exit->GetComponent<engine::Button>()) buttons.push_back(button);
    }
  }
  // Nothing shown: tapped already, the way back to the menu is under way.
  for (engine::Button* button : buttons) {
    if (!button->IsInteractable()) continue;
    engine::UiSystem::Get().input().Tap(engine::ScreenRectOf(button->object()).center());
    // Should the tap come to nothing (something drawn over the button), tap again later.
    mTapAgainIn = 3.0f;
    return;
  }
}

void PanelNavigator::PickBonus(const RewardManager& rewards, engine::Random& random, float dt) {
  engine::Object* menu = rewards.UpgradeMenu.get();
  if (menu == nullptr || !menu->activeInHierarchy()) {
    mBonusWait = 0.5f;
    return;
  }
  // A moment to read the offer, then a tap on one of its buttons, as a finger would.
  mBonusWait -= dt;
  if (mBonusWait > 0) return;
  mBonusWait = 0.5f;
  std::vector<engine::Button*> buttons = menu->GetComponentsInChildren<engine::Button>();
  if (buttons.empty()) return;
  engine::Button& pick =
      *buttons[static_cast<std::size_t>(random.Range(0, static_cast<int>(buttons.size())))];
  engine::UiSystem::Get().input().Tap(engine::ScreenRectOf(pick.object()).center());
}

}  // namespace game
