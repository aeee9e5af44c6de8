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

/// Owns one connection and ends it when released or destroyed, so a handler cannot outlive the
/// component that holds it. Safe to release after the signal itself is gone.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(ScopedConnection&& other) noexcept : mDisconnect(std::move(other.mDisconnect)) {
    other.mDisconnect = nullptr;
  }
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      Release();
      mDisconnect = std::move(other.mDisconnect);
      other.mDisconnect = nullptr;
    }
    return *this;
  }
  ~ScopedConnection() { Release(); }

  void Release() {
    if (auto d = std::exchange(mDisconnect, nullptr)) d();
  }
  bool connected() const { return static_cast<bool>(mDisconnect); }

 private:
  template <class...>
  friend class Signal;
  explicit ScopedConnection(std::function<void()> disconnect)
      : mDisconnect(std::move(disconnect)) {}
  std::function<void()> mDisconnect;
};

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() = default;
  // A copy has the handlers but its own lifetime: scoped connections stay with the original.
  Signal(const Signal& other) : mSlots(other.mSlots), mNextId(other.mNextId) {}
  Signal& operator=(const Signal& other) {
    mSlots = other.mSlots;
    mNextId = other.mNextId;
    return *this;
  }

  Connection Connect(Handler handler) {
    const Connection id = ++mNextId;
    mSlots.push_back(std::make_shared<Slot>(Slot{id, std::move(handler), true}));
    return id;
  }

  /// Connect, owned by the returned handle.
  [[nodiscard]] ScopedConnection ConnectScoped(Handler handler) {
    const Connection id = Connect(std::move(handler));
    return ScopedConnection([this, id, alive = std::weak_ptr<char>(mAlive)] {
      if (!alive.expired()) Disconnect(id);
    });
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
  std::shared_ptr<char> mAlive = std::make_shared<char>(0);  // read by scoped connections
};

}  // namespace engine
