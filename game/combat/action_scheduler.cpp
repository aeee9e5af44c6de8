/*
 * Swaps the current action, calling Cancel on the old one before replacing it.
 */
#include "game/combat/action_scheduler.h"

namespace game {

void ActionScheduler::StartAction(IAction* action) {
  if (action == currentAction) return;
  if (currentAction != nullptr) currentAction->Cancel();
  currentAction = action;
}

}  // namespace game
