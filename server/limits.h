// Every bound the server puts on what a client may send or hold, in one place with its default.
#pragma once

#include <chrono>
#include <cstddef>

namespace server {

struct Limits {
  size_t requestTarget = 4 * 1024;        // request target (path and query), bytes; else 414
  size_t header = 8 * 1024;               // request line and headers together, bytes; else 431
  size_t body = 64 * 1024;                // request body, bytes; else 413
  size_t nameBytes = 256;                 // a player name, however it is set; else 400
  size_t wsMessage = 64 * 1024;           // one WebSocket message (one or more STOMP frames)
  size_t wsQueueBytes = 4 * 1024 * 1024;  // frames waiting for a slow client; past it, closed
  size_t stompDestination = 1024;         // one STOMP destination, bytes; else ERROR
  size_t subscriptionBytes = 64 * 1024;   // one connection's subscriptions together; else ERROR
  // What all connections together may hold (subscriptions and queued frames); a subscription
  // past it is refused with ERROR, a frame past it closes the clients holding the most queued.
  size_t clientMemory = 256 * 1024 * 1024;
  int maxConnections = 1024;              // HTTP and WebSocket together; past it, 503
  std::chrono::seconds idle{30};          // waiting for the next request and reading it
  std::chrono::seconds request{15};       // writing one answer (or a body after 100 Continue)
  std::chrono::seconds wsIdle{60};        // WebSocket silence till close; pinged at half
  std::chrono::seconds shutdownGrace{5};  // graceful stop waits this long for open answers
};

}  // namespace server
