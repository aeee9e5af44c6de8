// Runs the routines of one engine: resumes each when its wait is over, in start order, in the
// frame's routine phase (and EndOfFrame waits at the end of the frame). Main-thread only.
#pragma once

#include "engine/core/routine.h"

#include <memory>
#include <vector>

namespace engine {

class Component;
class Time;

class RoutineScheduler {
 public:
  struct Entry;

  explicit RoutineScheduler(const Time& time);
  ~RoutineScheduler();

  /// Runs `routine` at once until its first wait; returns 0 if it finished without waiting.
  RoutineHandle Start(Component& owner, Routine routine);
  void Stop(RoutineHandle id);
  void StopAll(const Component& owner);
  bool IsRunning(RoutineHandle id) const;
  std::size_t count() const;

  void RunFrame();
  void RunEndOfFrame();

 private:
  void Resume(Entry& e);
  bool IsDue(const Entry& e) const;
  void Sweep();

  const Time& mTime;
  std::vector<std::unique_ptr<Entry>> mEntries;
  RoutineHandle mNextId = 0;
  int mDepth = 0;  // > 0 while a routine runs; sweeping waits until it is back to 0
};

}  // namespace engine
