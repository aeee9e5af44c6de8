// Main-thread cost of one SendLogInfo call, with the server up (a small loopback HTTP server in
// this program) and down (a closed port). Each call is timed on its own and the median reported
// next to the median of the floor it builds on, handing an empty task to the same pool, measured
// in the same run: "ratio" = SendLogInfo median / hand-off median. Calls go in batches of 32;
// between batches, with the timer paused, the pool drains so the queue never grows.
#include "engine/core/console.h"
#include "engine/core/engine.h"
#include "engine/platform/memory_store.h"
#include "game/shell/auto_host_client.h"
#include "game/shell/general_utils.h"
#include "game/shell/settings.h"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Answers every request with 200 "ok" and closes the connection, on one thread of its own.
class LoopbackServer {
 public:
  LoopbackServer() : mAcceptor(mIoc, {asio::ip::make_address("127.0.0.1"), 0}) {
    Accept();
    mThread = std::thread([this] { mIoc.run(); });
  }
  ~LoopbackServer() {
    asio::post(mIoc, [this] { mAcceptor.close(); });
    mIoc.stop();
    mThread.join();
  }
  std::string BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port());
  }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : stream(std::move(s)) {}
    void Run() {
      http::async_read(stream, buffer, request, [self = shared_from_this()](auto ec, auto) {
        if (ec) return;
        self->response.result(http::status::ok);
        self->response.body() = "ok";
        self->response.keep_alive(false);
        self->response.prepare_payload();
        http::async_write(self->stream, self->response, [self](auto, auto) {
          beast::error_code ignored;
          self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
      });
    }
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };
  void Accept() {
    mAcceptor.async_accept([this](beast::error_code ec, tcp::socket s) {
      if (ec) return;
      std::make_shared<Session>(std::move(s))->Run();
      Accept();
    });
  }
  asio::io_context mIoc;
  tcp::acceptor mAcceptor;
  std::thread mThread;
};

// A port that refuses: bound, then closed again.
std::string ClosedPortUrl() {
  asio::io_context ioc;
  tcp::acceptor a(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = a.local_endpoint().port();
  a.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

// An engine with an online application controller, as after a successful menu start.
struct Game {
  explicit Game(const std::string& serverUrl) : engine(engine::EngineConfig{}) {
    game::Settings s;
    s.serverUrl = serverUrl;
    engine.App<game::Settings>() = s;
    engine.SetService<engine::KeyValueStore>(std::make_unique<engine::MemoryStore>());
    engine.scenes().Register("Menu", [](engine::Scene& scene) {
      scene.CreateObject("AutoHostClient").AddComponent<game::AutoHostClient>();
    });
    engine.scenes().LoadSceneNow("Menu");
    game::AutoHostClient* c = game::AutoHostClient::_instance();
    c->isOnline = true;
    c->deviceId = "0123456789abcdef0123456789abcdef";
  }
  engine::Engine engine;
};

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

template <class F>
double TimeCalls(benchmark::State* state, engine::Engine& e, int calls, F&& call) {
  std::vector<double> ns;
  ns.reserve(calls);
  for (int i = 0; i < calls; ++i) {
    const auto t0 = Clock::now();
    call();
    const auto t1 = Clock::now();
    ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    if (i % 32 == 31) {
      if (state) state->PauseTiming();
      e.tasks().WaitIdle();
      if (state) state->ResumeTiming();
    }
  }
  e.tasks().WaitIdle();
  return Median(ns);
}

void Run(benchmark::State& state, const std::string& url) {
  Game g(url);
  constexpr int kCalls = 1024;
  double baseline = 0;
  double send = 0;
  for (auto _ : state) {
    baseline = TimeCalls(&state, g.engine, kCalls, [&] { g.engine.tasks().Run([] {}); });
    send = TimeCalls(&state, g.engine, kCalls, [] {
      game::GeneralUtils::SendLogInfo(game::LogInfo("Player Fired Spell", "FIREBALL"));
    });
  }
  state.counters["send_median_ns"] = send;
  state.counters["handoff_median_ns"] = baseline;
  state.counters["ratio"] = send / baseline;
}

void BM_SendLogInfoServerUp(benchmark::State& state) {
  LoopbackServer server;
  Run(state, server.BaseUrl());
}

void BM_SendLogInfoServerDown(benchmark::State& state) { Run(state, ClosedPortUrl()); }

BENCHMARK(BM_SendLogInfoServerUp)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendLogInfoServerDown)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The closed-port run logs one line per record; keep the report readable.
  engine::Debug::SetEcho(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
