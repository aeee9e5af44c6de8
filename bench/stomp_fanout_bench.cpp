// STOMP fan-out through arcane-server: one client SENDs, N subscribers of the destination each
// receive the MESSAGE, all over real loopback WebSockets to an in-process server.
//   BM_FanOut/N           one SEND at a time, timed until all N MESSAGEs arrived (latency)
//   BM_FanOutPipelined/N  64 SENDs in flight, timed until all 64*N arrived (throughput)
// The baseline is the same path with one subscriber, measured in the same run: the program ends
// by printing what one SEND to 100 subscribers costs against one SEND to 1, in total and per
// delivered MESSAGE.
#include "server/server.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::string_literals;

using Ws = websocket::stream<beast::tcp_stream>;

// One in-process server for the whole run, on a free loopback port with a throw-away database.
class BenchServer {
 public:
  BenchServer() {
    std::random_device rd;
    mDir = std::filesystem::temp_directory_path() / ("arcane-fanout-" + std::to_string(rd()));
    std::filesystem::create_directories(mDir);
    server::ServerOptions options;
    options.port = 0;
    options.dbPath = (mDir / "bench.db").string();
    options.threads = 4;
    mServer = std::make_unique<server::Server>(options);
    mServer->Start();
  }
  ~BenchServer() {
    mServer->Stop();
    mServer.reset();
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }
  unsigned short port() const { return mServer->port(); }

 private:
  std::filesystem::path mDir;
  std::unique_ptr<server::Server> mServer;
};

BenchServer& Server() {
  static BenchServer server;
  return server;
}

std::unique_ptr<Ws> Connect(net::io_context& ioc, unsigned short port) {
  auto ws = std::make_unique<Ws>(ioc);
  beast::get_lowest_layer(*ws).connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true));
  ws->handshake("127.0.0.1", "/chat");
  ws->text(true);
  return ws;
}

std::string ReadOne(Ws& ws) {
  beast::flat_buffer b;
  ws.read(b);
  return beast::buffers_to_string(b.data());
}

// Connects, speaks CONNECT (as the game does) and optionally SUBSCRIBEs, waiting for the receipt.
void Handshake(Ws& ws, const std::string* subscribeTo, int id) {
  ws.write(net::buffer("CONNECT\ncontent-length:0\naccept-version:1.2\nhost:\n\n\0"s));
  if (ReadOne(ws).rfind("CONNECTED", 0) != 0) throw std::runtime_error("no CONNECTED");
  if (!subscribeTo) return;
  ws.write(net::buffer("SUBSCRIBE\nid:sub-" + std::to_string(id) + "\ndestination:" + *subscribeTo +
                       "\nreceipt:r\n\n" + '\0'));
  if (ReadOne(ws).rfind("RECEIPT", 0) != 0) throw std::runtime_error("no RECEIPT");
}

// N subscribers reading on two client threads; `delivered` counts every MESSAGE received.
class Subscribers {
 public:
  Subscribers(unsigned short port, int count, const std::string& destination) {
    for (int i = 0; i < count; ++i) {
      mClients.push_back(Connect(mIoc, port));
      Handshake(*mClients.back(), &destination, i);
    }
    mBuffers.resize(mClients.size());
    for (size_t i = 0; i < mClients.size(); ++i) Read(i);
    for (int t = 0; t < 2; ++t) mThreads.emplace_back([this] { mIoc.run(); });
  }
  ~Subscribers() {
    mIoc.stop();
    for (auto& t : mThreads) t.join();
  }
  /// Blocks until at least `target` MESSAGEs have arrived in total; false when they have not
  /// within `limit` (a lost delivery must end the run, not hang it).
  bool WaitFor(std::uint64_t target, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mMutex);
    return mArrived.wait_for(lock, limit, [&] { return delivered.load() >= target; });
  }
  std::atomic<std::uint64_t> delivered{0};

 private:
  void Read(size_t i) {
    mClients[i]->async_read(mBuffers[i], [this, i](beast::error_code ec, size_t) {
      if (ec) return;
      mBuffers[i].consume(mBuffers[i].size());
      {
        std::lock_guard lock(mMutex);
        delivered.fetch_add(1);
      }
      mArrived.notify_all();
      Read(i);
    });
  }
  net::io_context mIoc;
  std::mutex mMutex;  // pairs with mArrived
  std::condition_variable mArrived;
  std::vector<std::unique_ptr<Ws>> mClients;
  std::vector<beast::flat_buffer> mBuffers;
  std::vector<std::thread> mThreads;
};

const std::string kDestination = "/topic/bench";
const std::string kSend =
    "SEND\ndestination:/topic/bench\ncontent-type:text/plain\ncontent-length:64\n\n" +
    std::string(64, 'x') + '\0';

void BM_FanOut(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Subscribers subs(Server().port(), n, kDestination);
  net::io_context ioc;
  auto sender = Connect(ioc, Server().port());
  Handshake(*sender, nullptr, 0);
  std::uint64_t expected = 0;
  for (auto _ : state) {
    sender->write(net::buffer(kSend));
    expected += static_cast<std::uint64_t>(n);
    if (!subs.WaitFor(expected)) {
      state.SkipWithError("MESSAGE frames went missing");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
  state.counters["subscribers"] = n;
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->MinTime(1.0);

void BM_FanOutPipelined(benchmark::State& state) {
  constexpr int kInFlight = 64;
  const int n = static_cast<int>(state.range(0));
  Subscribers subs(Server().port(), n, kDestination);
  net::io_context ioc;
  auto sender = Connect(ioc, Server().port());
  Handshake(*sender, nullptr, 0);
  std::uint64_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInFlight; ++i) sender->write(net::buffer(kSend));
    expected += static_cast<std::uint64_t>(n) * kInFlight;
    if (!subs.WaitFor(expected)) {
      state.SkipWithError("MESSAGE frames went missing");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
  state.counters["subscribers"] = n;
}
BENCHMARK(BM_FanOutPipelined)->Arg(1)->Arg(100)->UseRealTime()->MinTime(1.0);

// Console output as usual, plus the ratios against the one-subscriber baseline at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so logs and pipes stay plain.
  RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Keyed by function and subscriber count, not by the printed name, which changes with the
    // options; a median from repetitions wins over a single run's time.
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median)) continue;
      auto n = r.counters.find("subscribers");
      if (n == r.counters.end()) continue;
      const Key key{r.run_name.function_name, static_cast<int>(n->second.value)};
      if (!median && mFromMedian.count(key) != 0) continue;
      if (median) mFromMedian.insert(key);
      mMicros[key] = r.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  void PrintRatios() const {
    Print("BM_FanOut", "one SEND at a time");
    Print("BM_FanOutPipelined", "64 SENDs in flight");
  }

 private:
  using Key = std::pair<std::string, int>;
  void Print(const std::string& function, const char* what) const {
    const auto b = mMicros.find({function, 1}), w = mMicros.find({function, 100});
    if (b == mMicros.end() || w == mMicros.end()) {
      std::printf("fan-out ratio (%s): not measured (%s did not run with 1 and 100 subscribers)\n",
                  what, function.c_str());
      return;
    }
    const double ratio = w->second / b->second;
    std::printf(
        "fan-out ratio (%s): 100 subscribers take %.1fx the time of 1 (%.1f us vs %.1f us"
        " per iteration); per delivered MESSAGE %.3fx the 1-subscriber cost\n",
        what, ratio, w->second, b->second, ratio / 100.0);
  }
  std::set<Key> mFromMedian;
  std::map<Key, double> mMicros;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
