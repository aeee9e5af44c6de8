/*
 * Combines the canvas groups that affect an object, either by climbing from it to the root or by
 * adding one object's groups to a state its parent already has. Both start from the neutral state,
 * so an object without enabled groups changes nothing.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
namespace {

// Folds the enabled groups of one object into `s`; returns whether one of them ignores the
// groups above.
bool Fold(CanvasGroupState& s, const Object& object) {
  bool stop = false;
  for (const CanvasGroup* g : object.GetComponents<CanvasGroup>()) {
    if (!g->enabled()) continue;
    s.alpha *= Clamp01(g->alpha);
    s.interactable = s.interactable && g->interactable;
    s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    // The loop goes on after a stop, so the other groups on the same object still count.
    stop = stop || g->ignoreParentGroups;
  }
  return stop;
}

bool IgnoresParents(const Object& object) {
  for (const CanvasGroup* g : object.GetComponents<CanvasGroup>()) {
    if (g->enabled() && g->ignoreParentGroups) return true;
  }
  return false;
}

}  // namespace

CanvasGroupState EffectiveGroupState(const Object& object) {
  CanvasGroupState s;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    // The object's own groups are folded before the break: ignoring parents cuts off only what
    // lies above.
    if (Fold(s, t->object())) break;
  }
  return s;
}

CanvasGroupState CombineGroup(const CanvasGroupState& parent, const Object& object) {
  CanvasGroupState s = IgnoresParents(object) ? CanvasGroupState{} : parent;
  Fold(s, object);
  return s;
}

}  // namespace engine
