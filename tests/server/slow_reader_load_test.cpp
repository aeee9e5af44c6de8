// Many clients that subscribe and never read, beside healthy subscribers, against a small
// --client-memory: the budget must cost the non-readers their connections, never the readers,
// the server's resident memory must stay near the budget, and it must come back down once
// every client has gone. A bounded load test (a few seconds of traffic) that prints its figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "private_services.h"
#include "server_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSlowReaders = 100;
constexpr int kDestinations = 20;
constexpr int kReaders = 20;
constexpr int kRate = 5000;              // messages per second from the publisher
constexpr auto kPublishFor = 3s;         // the whole run stays well under a minute
constexpr size_t kBudget = 32 << 20;     // --client-memory: the non-readers exceed it within 1 s
constexpr size_t kBody = 200;            // bytes per message body
constexpr size_t kPeakSlack = 12 << 20;  // sessions, read buffers, allocator rounding
constexpr size_t kFinalSlack = 8 << 20;  // what the allocator may keep once all have gone

// Polls `ready` every 20 ms for at most `limit`.
template <typename Ready>
bool WaitUntil(std::chrono::milliseconds limit, Ready ready) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string Destination(int i) { return "/topic/load-" + std::to_string(i); }

// A resident-memory figure of process `pid` from /proc (VmRSS now, VmHWM the peak), in bytes.
size_t ProcKilobytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// A client frame as a masked WebSocket text message.
std::string MaskedText(std::string_view payload) {
  std::string f(1, '\x81');
  const size_t n = payload.size();
  if (n < 126) {
    f.push_back(static_cast<char>(0x80 | n));
  } else {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xff));
  }
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  f.append(key, 4);
  for (size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

// A WebSocket client on a raw socket with a 4 KiB receive buffer that subscribes to every
// destination, waits for its receipt and then reads nothing until Drain.
class NonReader {
 public:
  explicit NonReader(unsigned short port) : mConnection(port, 4096) {
    std::string stomp = server_test::GameFrame("CONNECT", {{"accept-version", "1.2"}});
    for (int d = 0; d < kDestinations; ++d) {
      const std::string id = std::to_string(d);
      const std::string destination = Destination(d);
      if (d + 1 < kDestinations) {
        stomp += server_test::GameFrame("SUBSCRIBE", {{"id", id}, {"destination", destination}});
      } else {
        stomp += server_test::GameFrame(
            "SUBSCRIBE", {{"id", id}, {"destination", destination}, {"receipt", "all"}});
      }
    }
    // Up to the receipt frame's end, so that what Drain reads starts at a frame.
    static constexpr std::string_view kReceiptEnd("receipt-id:all\n\n\0", 17);
    std::string head, upToReceipt;
    mOk = mConnection.Send(
              "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n") &&
          mConnection.ReadUntil("\r\n\r\n", head, 20s) && head.find(" 101 ") != std::string::npos &&
          mConnection.Send(MaskedText(stomp)) &&
          mConnection.ReadUntil(kReceiptEnd, upToReceipt, 20s);
  }
  bool ok() const { return mOk; }

  /// Reads what the server sent, until the end of the connection or a close frame (true), or
  /// until nothing has come for `quiet` (false: the server still holds the connection open).
  bool Drain(std::chrono::milliseconds quiet) {
    std::string pending;
    for (;;) {
      const std::optional<std::string> bytes = mConnection.ReadAvailable(quiet);
      if (!bytes) return false;
      if (bytes->empty()) return true;  // the server ended the connection
      pending += *bytes;
      // Server frames are unmasked: skip whole frames, looking for a close (opcode 8).
      for (;;) {
        if (pending.size() < 2) break;
        const auto b = [&](size_t i) { return static_cast<unsigned char>(pending[i]); };
        size_t header = 2, length = b(1) & 0x7f;
        if (length == 126) {
          if (pending.size() < 4) break;
          header = 4;
          length = (size_t{b(2)} << 8) | b(3);
        } else if (length == 127) {
          if (pending.size() < 10) break;
          header = 10;
          length = 0;
          for (size_t i = 2; i < 10; ++i) length = (length << 8) | b(i);
        }
        if ((b(0) & 0x0f) == 8) return true;
        if (pending.size() < header + length) break;
        pending.erase(0, header + length);
      }
    }
  }

 private:
  server_test::RawConnection mConnection;
  bool mOk = false;
};

// Open WebSocket connections, from the status page; -1 when it cannot be read.
int OpenWebSockets(unsigned short port) {
  const auto page = server_test::Request(port, "GET", "/");
  static const std::regex open("WebSocket connections</th><td class=\"n\">[0-9]+ / ([0-9]+)<");
  std::smatch m;
  if (page.status != 200 || !std::regex_search(page.body, m, open)) return -1;
  return std::stoi(m[1]);
}

TEST(SlowReaders, TheBudgetClosesTheNonReadersOnlyAndMemoryComesBack) {
  server_test::TempDir dir;
  server_test::ServerChild server;
  std::string error;
  ASSERT_TRUE(server.Start(
      {"--store", dir.File("load.db"), "--client-memory", std::to_string(kBudget)}, error))
      << error;
  const unsigned short port = server.port();
  const pid_t pid = server.process().pid();
  const size_t idleRss = ProcKilobytes(pid, "VmRSS");

  // Healthy subscribers first, one destination each, reading on threads of their own.
  std::atomic<int> subscribed{0}, readersClosed{0}, readersShort{0};
  std::atomic<bool> published{false};
  const int perDestination = static_cast<int>(kRate * kPublishFor.count() / kDestinations);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      server_test::WsClient client(port);
      if (!client.ConnectStomp() || !client.Subscribe("0", Destination(r % kDestinations))) {
        ++readersClosed;
        ++subscribed;
        return;
      }
      ++subscribed;
      int got = 0;
      while (got < perDestination) {
        const auto message = client.Receive(published ? 5s : 30s);
        if (!message) break;
        if (server_test::FrameCommand(*message) == "MESSAGE") ++got;
      }
      if (got < perDestination) (client.closeCode() != 0 ? readersClosed : readersShort)++;
    });
  }
  std::vector<std::unique_ptr<NonReader>> nonReaders;
  for (int i = 0; i < kSlowReaders; ++i) {
    nonReaders.push_back(std::make_unique<NonReader>(port));
    ASSERT_TRUE(nonReaders.back()->ok()) << "non-reader " << i << " did not subscribe";
  }
  ASSERT_TRUE(WaitUntil(30s, [&] { return subscribed == kReaders; }));

  // The publisher: kRate messages a second, in batches every 10 ms, round the destinations.
  std::optional<server_test::WsClient> publisher(std::in_place, port);
  ASSERT_TRUE(publisher->ConnectStomp());
  const std::string padding(kBody - 16, 'x');
  const int total = perDestination * kDestinations;
  const auto start = Clock::now();
  int sent = 0;
  for (int tick = 1; sent < total; ++tick) {
    std::string batch;
    for (const int due = std::min(total, kRate * tick / 100); sent < due; ++sent) {
      batch += server_test::GameFrame("SEND", {{"destination", Destination(sent % kDestinations)}},
                                      std::to_string(sent) + ":" + padding);
    }
    ASSERT_TRUE(publisher->Send(batch));
    std::this_thread::sleep_until(start + tick * 10ms);
  }
  published = true;
  for (std::thread& t : readers) t.join();
  const size_t peakRss = ProcKilobytes(pid, "VmHWM");

  // Each drain waits for a quiet spell; ten at a time keep the whole drain short.
  std::atomic<int> nonReadersClosed{0};
  std::vector<std::thread> drains;
  for (size_t first = 0; first < nonReaders.size(); first += 10) {
    drains.emplace_back([&, first] {
      for (size_t i = first; i < std::min(first + 10, nonReaders.size()); ++i) {
        if (nonReaders[i]->Drain(300ms)) ++nonReadersClosed;
      }
    });
  }
  for (std::thread& t : drains) t.join();
  nonReaders.clear();
  publisher.reset();
  ASSERT_TRUE(WaitUntil(20s, [&] { return OpenWebSockets(port) == 0; }));
  // The server looks at its resident memory once a second: give it a few looks.
  size_t finalRss = 0;
  WaitUntil(5s, [&] {
    finalRss = ProcKilobytes(pid, "VmRSS");
    return finalRss <= idleRss + kFinalSlack;
  });

  std::printf(
      "slow readers: %d messages sent; non-readers closed %d of %d; healthy subscribers closed "
      "%d, short of messages %d, of %d; resident memory idle %.1f MiB, peak %.1f MiB, final "
      "%.1f MiB (--client-memory %.1f MiB)\n",
      sent, nonReadersClosed.load(), kSlowReaders, readersClosed.load(), readersShort.load(),
      kReaders, idleRss / 1048576.0, peakRss / 1048576.0, finalRss / 1048576.0,
      kBudget / 1048576.0);
  EXPECT_EQ(readersClosed, 0) << "the budget closed connections that were reading";
  EXPECT_EQ(readersShort, 0);
  EXPECT_GT(nonReadersClosed, 0) << "the non-readers never exceeded the budget";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator keeps freed memory in quarantine and shadows the rest: resident
  // memory says nothing about the server's own then.
  std::printf("slow readers: resident memory not checked under a sanitizer\n");
#else
  EXPECT_LE(peakRss, idleRss + kBudget + kPeakSlack);
  EXPECT_LE(finalRss, idleRss + kFinalSlack);
#endif
}

}  // namespace
