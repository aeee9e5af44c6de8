// arcane-server: the game server. One port serves the HTTP API and the STOMP WebSocket "/chat";
// telemetry and players live in SQLite. Start() binds and runs a few io threads; Stop() is the
// graceful stop: it stops accepting, closes WebSockets, answers requests in progress, commits
// every accepted write and closes the database.
#pragma once

#include "server/allocator_trim.h"
#include "server/api.h"
#include "server/broker.h"
#include "server/limits.h"
#include "server/memory_budget.h"
#include "server/server_context.h"
#include "server/store.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";
  unsigned short port = 8080;               // 0 picks a free port; port() tells which
  std::string dbPath = "arcane-server.db";  // a SQLite file or a postgresql:// URL
  std::string brokerUrl;                    // empty: STOMP stays inside this process
  Durability durability = Durability::Full;
  int threads = 0;      // io threads; 0 = min(4, hardware threads)
  std::string webRoot;  // a folder served at "/" beside the API; empty: none
  Limits limits;
};

class Server {
 public:
  /// Opens the store and binds. Throws std::runtime_error naming what failed (the database, or
  /// the address and port).
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Starts accepting on the io threads. Logs the start line.
  void Start();
  /// Graceful stop; blocks until done (at most limits.shutdownGrace for open answers). Logs the
  /// stop line, naming `reason` when given. Idempotent.
  void Stop(std::string_view reason = {});

  unsigned short port() const { return mPort; }
  const ServerOptions& options() const { return mOptions; }
  Store& store() { return *mStore; }
  Broker& broker() { return mBroker; }
  const MemoryBudget& clientMemory() const { return mBudget; }

 private:
  void Accept();
  void OnAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);
  /// Checks once a second whether the allocator should give memory back (accept strand).
  void ArmTrimTimer();

  ServerOptions mOptions;
  MemoryBudget mBudget;  // after mOptions: sized from its limits
  std::unique_ptr<Store> mStore;
  Broker mBroker;
  LiveCounters mCounters;
  SessionRegistry mRegistry;
  std::unique_ptr<Api> mApi;
  std::unique_ptr<ServerContext> mCtx;
  std::atomic<int> mConnections{0};  // every open connection, for the limit

  // One io_context per io thread, each with its own epoll and no lock contention between
  // threads; connections are spread over them round-robin. The acceptor lives on the first.
  std::vector<std::unique_ptr<boost::asio::io_context>> mContexts;
  // Keep idle contexts running until Stop: a context without connections would return at once.
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> mIdleGuards;
  size_t mNextContext = 0;                               // accept strand only
  boost::asio::io_context* mAcceptingContext = nullptr;  // accept strand only: the next socket's
  boost::asio::strand<boost::asio::io_context::executor_type> mAcceptStrand;
  boost::asio::ip::tcp::acceptor mAcceptor;
  boost::asio::steady_timer mRetryTimer;  // accept back-off after an error (e.g. out of fds)
  boost::asio::steady_timer mTrimTimer;   // accept strand
  AllocatorTrim mTrim;                    // accept strand
  unsigned short mPort = 0;
  std::vector<std::thread> mThreads;
  std::once_flag mStopOnce;
  bool mStarted = false;
};

}  // namespace server
