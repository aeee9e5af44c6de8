// Actions a character can be doing, and the scheduler that keeps at most one of them current:
// starting another cancels the one before. Main-thread only.
#pragma once

#include "engine/core/component.h"

namespace game {

/// Something a character does until it is cancelled (a fighter's attack).
class IAction {
 public:
  virtual ~IAction() = default;
  virtual void Cancel() = 0;
};

class ActionScheduler : public engine::Component {
 public:
  /// The running action; null when idle. Its owner must outlive its time here.
  IAction* currentAction = nullptr;

  /// Makes `action` current, cancelling the previous one; the current action again does nothing.
  void StartAction(IAction* action);
  /// Cancels the current action and leaves none.
  void CancelCurrentAction() { StartAction(nullptr); }
};

}  // namespace game
