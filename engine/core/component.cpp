#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace engine {

Component::~Component() { ReleaseRefs(); }

Transform& Component::transform() const { return mObject->transform(); }

const std::string& Component::name() const { return mObject->name(); }

bool Component::isActiveAndEnabled() const {
  return mEnabled && !mDestroyed && mObject->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  Engine& e = mObject->engine();
  if (!mObject->scene().isLoaded() || !mAwoken) return;  // activation will see the flag later
  if (enabled) {
    e.ActivateComponent(*this);
  } else {
    e.DeactivateComponent(*this);
  }
}

void Component::ScheduleInvoke(const InvokeKey& key, std::function<void()> fn, float first,
                               float every) {
  mObject->engine().ScheduleInvoke(*this, key, std::move(fn), first, every);
}

void Component::CancelInvokes(const InvokeKey* key) { mObject->engine().CancelInvokes(*this, key); }

bool Component::HasInvokes(const InvokeKey* key) const {
  return mObject->engine().HasInvokes(*this, key);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  return mObject->engine().routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { mObject->engine().routines().Stop(handle); }

void Component::StopAllCoroutines() { mObject->engine().routines().StopAll(*this); }

}  // namespace engine
