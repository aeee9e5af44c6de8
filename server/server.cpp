#include "server/server.h"

#include "server/http_session.h"
#include "server/log.h"
#include "server/poll_briefly.h"
#include "server/static_files.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <optional>

namespace server {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// ---- SessionRegistry ------------------------------------------------------------------------

void SessionRegistry::Add(const std::shared_ptr<Stoppable>& s) {
  bool closed;
  {
    std::lock_guard lock(mMutex);
    closed = mClosed;
    if (!closed) mSessions[s.get()] = s;
  }
  if (closed) s->Stop();
}

void SessionRegistry::Remove(Stoppable* s) {
  std::lock_guard lock(mMutex);
  mSessions.erase(s);
}

void SessionRegistry::StopAll() {
  std::vector<std::shared_ptr<Stoppable>> live;
  {
    std::lock_guard lock(mMutex);
    mClosed = true;
    for (auto& [key, weak] : mSessions) {
      if (auto s = weak.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) s->Stop();
}

// ---- Server ---------------------------------------------------------------------------------

namespace {

std::vector<std::unique_ptr<net::io_context>> MakeContexts(int count) {
  std::vector<std::unique_ptr<net::io_context>> contexts;
  // Concurrency hint 1: each context is run by exactly one thread.
  for (int i = 0; i < count; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
  return contexts;
}

int ThreadCount(int requested) {
  if (requested > 0) return requested;
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(hw, 1, 4);
}

// Runs a committed group's completions for one io context in one posted handler: the writer
// wakes each io thread once per group instead of once per answer.
class IoCompletionSink : public CompletionSink {
 public:
  explicit IoCompletionSink(net::io_context& ioc) : mIoc(ioc) {}
  void RunAll(std::vector<Completion> completions) override {
    net::post(mIoc, [completions = std::move(completions)] {
      for (const Completion& run : completions) run();
    });
  }

 private:
  net::io_context& mIoc;
};

// Runs `ioc` as run() does, but when nothing is ready it polls briefly before it blocks.
void RunPolling(net::io_context& ioc) {
  for (;;) {
    if (ioc.poll() > 0) continue;
    if (ioc.stopped()) return;
    if (!PollBriefly([&] { return ioc.poll_one() > 0; }, kIoPollBeforeSleep) &&
        ioc.run_one() == 0) {
      return;  // run_one blocked; 0 once stopped or out of work
    }
  }
}

constexpr std::string_view kTooManyConnections =
    "HTTP/1.1 503 Service Unavailable\r\nServer: arcane-server\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 21\r\nConnection: close\r\n\r\n"
    "too many connections\n";

}  // namespace

Server::Server(ServerOptions options)
    : mOptions(std::move(options)),
      mBudget(mOptions.limits.clientMemory),
      mContexts(MakeContexts(ThreadCount(mOptions.threads))),
      mAcceptStrand(net::make_strand(*mContexts.front())),
      mAcceptor(mAcceptStrand),
      mRetryTimer(mAcceptStrand),
      mTrimTimer(mAcceptStrand) {
  mOptions.threads = ThreadCount(mOptions.threads);
  std::optional<RelayOptions> relay;
  if (!mOptions.brokerUrl.empty()) {
    std::string error;
    relay = ParseBrokerUrl(mOptions.brokerUrl, error);
    if (!relay) throw std::runtime_error("invalid --broker: " + error);
    // Secrets stay out of the command line, where every local user can read them.
    if (const char* login = std::getenv("ARCANE_BROKER_LOGIN")) relay->login = login;
    if (const char* passcode = std::getenv("ARCANE_BROKER_PASSCODE")) relay->passcode = passcode;
  }
  StoreOptions storeOptions{mOptions.dbPath, mOptions.durability};
  storeOptions.maxNameBytes = mOptions.limits.nameBytes;
  mStore = std::make_unique<Store>(std::move(storeOptions));
  const std::int64_t startedMs = NowMs();
  mApi = std::make_unique<Api>(*mStore, mBroker, mCounters, mOptions.limits, startedMs,
                               mOptions.durability == Durability::Full);
  if (!mOptions.webRoot.empty()) mApi->ServeFiles(std::make_shared<StaticFiles>(mOptions.webRoot));
  mCtx = std::make_unique<ServerContext>(
      ServerContext{*mStore, mBroker, *mApi, mOptions.limits, mCounters, mRegistry, mBudget, {}});
  for (auto& context : mContexts) {
    mCtx->sinks.emplace_back(context.get(), std::make_shared<IoCompletionSink>(*context));
  }

  beast::error_code ec;
  const net::ip::address address = net::ip::make_address(mOptions.bindAddress, ec);
  if (ec) throw std::runtime_error("invalid bind address '" + mOptions.bindAddress + "'");
  const tcp::endpoint endpoint(address, mOptions.port);
  const std::string where = mOptions.bindAddress + ":" + std::to_string(mOptions.port);
  mAcceptor.open(endpoint.protocol(), ec);
  if (!ec) mAcceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) mAcceptor.bind(endpoint, ec);
  if (!ec) mAcceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  mPort = mAcceptor.local_endpoint().port();
  if (relay) mBroker.UseRelay(std::move(*relay));
}

Server::~Server() { Stop(); }

void Server::Start() {
  mStarted = true;
  // The database as described by the store: a URL's password never reaches the log.
  LogNotice(
      "listening on {}:{} (database {}, synchronous={}, STOMP broker {}, {} io threads, up to {} "
      "connections)",
      mOptions.bindAddress, mPort, mStore->Describe(),
      mOptions.durability == Durability::Full ? "FULL" : "NORMAL",
      mOptions.brokerUrl.empty() ? std::string("in-process") : mOptions.brokerUrl, mOptions.threads,
      mOptions.limits.maxConnections);
  net::post(mAcceptStrand, [this] {
    Accept();
    ArmTrimTimer();
  });
  for (auto& context : mContexts) {
    mIdleGuards.emplace_back(context->get_executor());
    mThreads.emplace_back([ioc = context.get()] {
      pthread_setname_np(pthread_self(), "arcane-io");
      for (;;) {
        try {
          RunPolling(*ioc);
          return;
        } catch (const std::exception& e) {
          // A handler threw: log it and keep serving the other connections.
          LogError("unexpected exception in an io thread: {}", e.what());
        }
      }
    });
  }
}

void Server::Accept() {
  // Each context is run by one thread, so a connection's handlers never run at once without a
  // strand of its own.
  mAcceptingContext = mContexts[mNextContext].get();
  mNextContext = (mNextContext + 1) % mContexts.size();
  mAcceptor.async_accept(*mAcceptingContext, beast::bind_front_handler(&Server::OnAccept, this));
}

void Server::ArmTrimTimer() {
  mTrimTimer.expires_after(std::chrono::seconds(1));
  mTrimTimer.async_wait([this](beast::error_code ec) {
    if (ec || !mAcceptor.is_open()) return;  // stopping
    mTrim.Check();
    ArmTrimTimer();
  });
}

void Server::OnAccept(beast::error_code ec, tcp::socket socket) {
  if (!mAcceptor.is_open()) return;  // stopping
  if (ec) {
    LogError("accept failed: {}; retrying in 100 ms", ec.message());
    mRetryTimer.expires_after(std::chrono::milliseconds(100));
    mRetryTimer.async_wait([this](beast::error_code wait) {
      if (!wait && mAcceptor.is_open()) Accept();
    });
    return;
  }
  if (mConnections.fetch_add(1) >= mOptions.limits.maxConnections) {
    --mConnections;
    ++mCounters.rejected;
    LogClientError(fmt::format("connection refused: {} connections open (the limit)",
                               mOptions.limits.maxConnections));
    // Best effort, never blocking: a full socket buffer just loses the courtesy answer.
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(kTooManyConnections.data(), kTooManyConnections.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
  } else {
    ConnectionSlot slot(mConnections, mCounters.httpConnections);
    std::make_shared<HttpSession>(std::move(socket), *mAcceptingContext, *mCtx, std::move(slot))
        ->Run();
  }
  Accept();
}

void Server::Stop(std::string_view reason) {
  std::call_once(mStopOnce, [this, reason] {
    if (mStarted) {
      net::post(mAcceptStrand, [this] {
        beast::error_code ignored;
        mAcceptor.close(ignored);
        mRetryTimer.cancel();
        mTrimTimer.cancel();
      });
      mRegistry.StopAll();
      // From here each context ends once its last connection is done.
      for (auto& guard : mIdleGuards) guard.reset();

      // The io threads end once every connection is done; past the grace period they are cut.
      std::mutex m;
      std::condition_variable cv;
      bool joined = false;
      std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, mOptions.limits.shutdownGrace, [&] { return joined; })) {
          LogError("graceful stop took longer than {} s; closing remaining connections",
                   mOptions.limits.shutdownGrace.count());
          for (auto& context : mContexts) context->stop();
        }
      });
      for (std::thread& t : mThreads) t.join();
      {
        std::lock_guard lock(m);
        joined = true;
      }
      cv.notify_all();
      watchdog.join();
    } else {
      beast::error_code ignored;
      mAcceptor.close(ignored);
    }
    mBroker.StopRelay();
    // Commits whatever is still queued, also writes whose answer could not be sent.
    mStore->Close();
    if (mStarted) {
      LogNotice("stopped{}{}: {} requests, {} refused; database {} closed",
                reason.empty() ? "" : " on ", reason, mCounters.requests.load(),
                mCounters.rejected.load(), mStore->Describe());
    }
  });
}

}  // namespace server
