/*
 * Replaces a character's current action in three steps: check the new one, cancel the old one,
 * then store the new pointer with its lifetime reference.
 */
#include "game/combat/action_scheduler.h"

#include <stdexcept>

namespace game {

void ActionScheduler::StartAction(IAction* action) {
  IAction* current = currentAction();
  if (action == current) return;
  engine::Tracked* life = nullptr;
  if (action != nullptr) {
    // Checked before anything changes, so a rejected action leaves the current one running.
    life = dynamic_cast<engine::Tracked*>(action);
    if (life == nullptr)
      throw std::invalid_argument("ActionScheduler: an action that is not a component");
  }
  if (current != nullptr) current->Cancel();
  mCurrent = action;
  mAlive = life;
}

}  // namespace game
