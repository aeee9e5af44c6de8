// CanvasGroup: alpha, interactable and raycast blocking for a whole subtree. Enabled groups
// combine down the tree (alphas multiply, the flags AND) until a group that ignores its parents.
// Main-thread only.
#pragma once

#include "engine/core/component.h"

namespace engine {

class CanvasGroup : public Component {
 public:
  /// 0..1; multiplies the alpha every graphic below draws with.
  float alpha = 1;
  /// When false, no selectable below (button, toggle, slider, ...) reacts to input.
  bool interactable = true;
  /// When false, no graphic below is hit by pointers, so pointers reach what lies behind.
  bool blocksRaycasts = true;
  /// Stops the combination here: groups above this one have no effect below it.
  bool ignoreParentGroups = false;
};

/// What the enabled groups on `object` and its ancestors amount to.
struct CanvasGroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

/// Combines the enabled groups from `object` up to the root (alpha clamped to 0..1).
CanvasGroupState EffectiveGroupState(const Object& object);
/// Folds the enabled group of `object` itself, if any, into `parent`'s combined state.
CanvasGroupState CombineGroup(const CanvasGroupState& parent, const Object& object);

}  // namespace engine
