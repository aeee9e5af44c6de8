#include "game/net/server_requests.h"

#include "engine/core/console.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/task_pool.h"

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace game {
namespace {

// The requests handed to background tasks and not finished, so the exit can wait for them and
// cut them off when its budget runs out. One set per process, as the tasks may outlive a scene.
struct Background {
  std::mutex mutex;  // guards everything below
  std::condition_variable finished;
  int pending = 0;
  int dropped = 0;  // cut off or never started, since the last FinishBackground
  std::shared_ptr<engine::HttpCancel> cancel = std::make_shared<engine::HttpCancel>();
};

Background& Requests() {
  static Background b;
  return b;
}

// One background request from its hand-over to its end. The task holds it; if the task is
// destroyed without running (the pool shut down) the request counts as dropped.
class Ticket {
 public:
  explicit Ticket(engine::HttpSettings http) : mHttp(std::move(http)) {
    Background& b = Requests();
    std::lock_guard lock(b.mutex);
    ++b.pending;
    mCancel = b.cancel;
    mHttp.cancel = mCancel.get();
  }
  ~Ticket() {
    Background& b = Requests();
    {
      std::lock_guard lock(b.mutex);
      --b.pending;
      // Counted only in the exit it belongs to, not in a later one of the same process.
      if ((!mRan || mCut) && mCancel == b.cancel) ++b.dropped;
    }
    b.finished.notify_all();
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  const engine::HttpSettings& http() const { return mHttp; }
  /// Marks the request as run; true when the exit cut it off (nothing to report then).
  bool Ran(const engine::HttpResult& r) {
    mRan = true;
    mCut = !r.Ok() && mCancel->cancelled();
    return mCut;
  }

 private:
  std::shared_ptr<engine::HttpCancel> mCancel;  // the exit's, as it was when handed over
  engine::HttpSettings mHttp;
  bool mRan = false;
  bool mCut = false;
};

}  // namespace

void ServerRequests::SendLogInfo(engine::TaskPool& tasks, const ServerEndpoint& server,
                                 LogInfo info, std::string deviceId, std::string region) {
  info.deviceId = std::move(deviceId);
  info.region = std::move(region);
  auto ticket = std::make_shared<Ticket>(server.background);
  tasks.RunOutside([info = std::move(info), url = server.baseUrl + "/api/logInfo", ticket] {
    std::string body;
    try {
      body = info.ToJson();
    } catch (const std::exception& ex) {
      ticket->Ran({});
      engine::Debug::LogError(std::string("EXCEPTION IN SEND LOG") + ex.what());
      return;
    }
    const engine::HttpResult r =
        engine::HttpClient(ticket->http()).Post(url, body, "application/json; charset=utf-8");
    if (!ticket->Ran(r) && !r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
  });
}

void ServerRequests::SendHeartBeat(engine::TaskPool& tasks, const ServerEndpoint& server,
                                   std::string_view playerId, std::string_view roomId) {
  const std::string url =
      fmt::format("{}/api/heartBeat?playerId={}&roomId={}", server.baseUrl,
                  engine::PercentEncode(playerId), engine::PercentEncode(roomId));
  auto ticket = std::make_shared<Ticket>(server.background);
  tasks.RunOutside([url, ticket] {
    const engine::HttpResult r = engine::HttpClient(ticket->http()).Get(url);
    if (!ticket->Ran(r) && !r.Ok()) engine::Debug::LogWarning("Heartbeat failed: " + r.error);
  });
}

std::optional<std::string> ServerRequests::GET(const ServerEndpoint& server, std::string_view url) {
  const std::string full = server.baseUrl + "/api/" + std::string(url);
  engine::HttpResult r = engine::HttpClient(server.blocking).Get(full);
  if (!r.Ok()) {
    engine::Debug::LogError("EXCEPTION IN " + std::string(url) + "  " + r.error);
    return std::nullopt;
  }
  return std::move(r.body);
}

void ServerRequests::GetAsync(engine::TaskPool& tasks, std::weak_ptr<engine::MainThreadQueue> queue,
                              const ServerEndpoint& server, std::string url,
                              std::function<void(std::optional<std::string> body)> answered) {
  tasks.RunOutside(
      [server, url = std::move(url), queue = std::move(queue), answered = std::move(answered)] {
        std::optional<std::string> body = GET(server, url);
        if (const auto main = queue.lock(); main && answered) {
          main->Post([answered, body = std::move(body)] { answered(body); });
        }
      });
}

engine::HttpResult ServerRequests::ReportToConsoleLog(const ServerEndpoint& server,
                                                      std::string_view data) {
  return engine::HttpClient(server.blocking)
      .Get(server.baseUrl + "/api/logVelmor?data=" + engine::PercentEncode(data));
}

void ServerRequests::sendLog(const ServerEndpoint& server, std::string_view data) {
  const engine::HttpResult r = ReportToConsoleLog(server, data);
  if (!r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
}

void ServerRequests::SendConsoleLog(engine::TaskPool& tasks, const ServerEndpoint& server,
                                    std::string data) {
  auto ticket = std::make_shared<Ticket>(server.background);
  tasks.RunOutside(
      [url = server.baseUrl + "/api/logVelmor?data=" + engine::PercentEncode(data), ticket] {
        const engine::HttpResult r = engine::HttpClient(ticket->http()).Get(url);
        if (!ticket->Ran(r) && !r.Ok()) engine::Debug::LogError("EXCEPTION IN SEND LOG" + r.error);
      });
}

void ServerRequests::FinishBackground(std::chrono::milliseconds budget) {
  using namespace std::chrono_literals;
  Background& b = Requests();
  std::unique_lock lock(b.mutex);
  // Most of the budget is for sending; the rest lets what is cut off notice and end.
  const auto grace = std::min<std::chrono::milliseconds>(budget / 10, 100ms);
  if (!b.finished.wait_for(lock, budget - grace, [&] { return b.pending == 0; })) {
    const auto cancel = b.cancel;
    lock.unlock();
    cancel->Cancel();
    lock.lock();
    b.finished.wait_for(lock, grace, [&] { return b.pending == 0; });
  }
  // Requests still waiting for a worker now fail at once when they start; they are dropped too.
  const int dropped = b.dropped + b.pending;
  b.dropped = 0;
  b.cancel = std::make_shared<engine::HttpCancel>();
  lock.unlock();
  if (dropped > 0) {
    engine::Debug::LogWarning(fmt::format(
        "Telemetry: {} background request{} not sent within the exit budget of {} ms; dropped",
        dropped, dropped == 1 ? "" : "s", budget.count()));
  }
}

}  // namespace game
