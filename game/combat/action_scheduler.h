// Actions a character can be doing, and the scheduler that keeps at most one of them current:
// starting another cancels the one before. Main-thread only.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace game {

/// Something a character does until it is cancelled (a fighter's attack). Implemented by
/// components, so the scheduler can tell when one is destroyed.
class IAction {
 public:
  virtual ~IAction() = default;
  virtual void Cancel() = 0;
};

class ActionScheduler : public engine::Component {
 public:
  /// The running action; null when idle, and once the component that is the action has been
  /// destroyed.
  IAction* currentAction() const { return mAlive ? mCurrent : nullptr; }

  /// Makes `action` current, cancelling the previous one (unless it has been destroyed); the
  /// current action again does nothing. `action` must be a component (or null).
  void StartAction(IAction* action);
  /// Cancels the current action and leaves none.
  void CancelCurrentAction() { StartAction(nullptr); }

 private:
  IAction* mCurrent = nullptr;
  /// The action's own life: the pointer above is read only while this is set.
  engine::Ref<engine::Tracked> mAlive;
};

}  // namespace game
