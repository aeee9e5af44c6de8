// A list of handlers called in connection order. Handlers may connect or disconnect (themselves or
// others) while the signal is being emitted: a handler disconnected mid-emit is not called again,
// one connected mid-emit is first called by the next emit. Main-thread only, like the scene.
#pragma once

#include "engine/core/guard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

/// Identifies one connection; 0 is never a valid id.
using Connection = std::uint64_t;

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Connection Connect(Handler handler) {
    const Connection id = ++mNextId;
    mSlots.push_back(std::make_shared<Slot>(Slot{id, std::move(handler), true}));
    return id;
  }

  /// Returns whether the connection was there.
  bool Disconnect(Connection id) {
    for (auto it = mSlots.begin(); it != mSlots.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->live = false;
        mSlots.erase(it);
        return true;
      }
    }
    return false;
  }

  void DisconnectAll() {
    for (auto& s : mSlots) s->live = false;
    mSlots.clear();
  }

  /// A handler that throws stops the emit and the exception reaches the caller.
  void Emit(Args... args) {
    // Copy so that handlers can change the list; the shared slots tell whether one left.
    auto slots = mSlots;
    for (auto& s : slots) {
      if (s->live) s->handler(args...);
    }
  }

  /// For signals the engine itself emits: each handler runs inside the engine's guard, so one
  /// that throws is logged and the others still hear the signal.
  void EmitGuarded(std::string_view where, Args... args) {
    auto slots = mSlots;
    for (auto& s : slots) {
      if (s->live) Guarded(where, [&] { s->handler(args...); });
    }
  }

  std::size_t size() const { return mSlots.size(); }
  bool empty() const { return mSlots.empty(); }

 private:
  struct Slot {
    Connection id;
    Handler handler;
    bool live;
  };
  std::vector<std::shared_ptr<Slot>> mSlots;
  Connection mNextId = 0;
};

}  // namespace engine
