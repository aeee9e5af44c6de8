// What every connection of one server shares: the store, broker and API, the limits, the live
// counters and the registry of open connections that a graceful stop walks. Internal to the
// server's sessions.
#pragma once

#include "server/api.h"
#include "server/broker.h"
#include "server/limits.h"
#include "server/memory_budget.h"
#include "server/store.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

/// A connection that a graceful stop can ask to finish. Stop() is called from any thread.
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  virtual void Stop() = 0;
};

class SessionRegistry {
 public:
  void Add(const std::shared_ptr<Stoppable>& s);
  void Remove(Stoppable* s);
  /// Marks the registry closed (later Add calls stop their session at once) and stops all.
  void StopAll();

 private:
  std::mutex mMutex;  // guards mSessions, mClosed
  std::unordered_map<Stoppable*, std::weak_ptr<Stoppable>> mSessions;
  bool mClosed = false;
};

struct ServerContext {
  Store& store;
  Broker& broker;
  Api& api;
  Limits limits;
  LiveCounters& counters;
  SessionRegistry& registry;
  MemoryBudget& budget;  // what all clients together may make the server hold
  /// Runs store completions on an io thread, one per io context (in the server's order).
  std::vector<std::pair<const boost::asio::io_context*, std::shared_ptr<CompletionSink>>> sinks;

  std::shared_ptr<CompletionSink> SinkFor(const boost::asio::io_context& ioc) const {
    for (const auto& [context, sink] : sinks) {
      if (context == &ioc) return sink;
    }
    return nullptr;
  }
};

/// Holds one slot of the connection limit for as long as it lives.
class ConnectionSlot {
 public:
  ConnectionSlot(std::atomic<int>& total, std::atomic<int>& kind) : mTotal(&total), mKind(&kind) {
    ++*mKind;
  }
  ~ConnectionSlot() {
    if (mKind) --*mKind;
    if (mTotal) --*mTotal;
  }
  ConnectionSlot(ConnectionSlot&& o) noexcept : mTotal(o.mTotal), mKind(o.mKind) {
    o.mTotal = nullptr;
    o.mKind = nullptr;
  }
  /// Moves the slot to another kind of connection (an HTTP connection upgraded to WebSocket).
  void Rekind(std::atomic<int>& kind) {
    if (mKind) --*mKind;
    mKind = &kind;
    ++*mKind;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;

 private:
  std::atomic<int>* mTotal;  // counted up by the acceptor, down here
  std::atomic<int>* mKind;   // http or ws connections
};

}  // namespace server
