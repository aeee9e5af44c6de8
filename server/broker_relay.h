// The relay of STOMP destinations through a shared broker (RabbitMQ's STOMP plugin), so several
// server instances deliver each other's messages: one STOMP connection per instance, one broker
// subscription per destination that has local subscribers, and every local SEND published to
// the broker, which hands it back to each instance subscribed (this one included), in order per
// connection. Runs on a thread of its own. Reconnects with back-off after the broker goes away
// and says so once per outage.
#pragma once

#include "server/stomp_frame.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace server {

struct RelayOptions {
  std::string host;
  unsigned short port = 61613;
  std::string vhost = "/";
  std::string login, passcode;                // sent only when set
  std::chrono::milliseconds heartBeat{5000};  // the broker's beats; silence of 3 is an outage
  size_t maxQueuedBytes = 16 * 1024 * 1024;   // SENDs waiting for the socket; past it, dropped
};

/// Parses "stomp://HOST:PORT" or "stomp://HOST:PORT/VHOST" (HOST may be [IPv6]). A login in the
/// URL is refused: it belongs in the environment, not on a command line every user can read.
std::optional<RelayOptions> ParseBrokerUrl(std::string_view url, std::string& error);

/// The broker's destination for one of ours: "/exchange/amq.topic/arcane.KEY", KEY our
/// destination with every byte but letters, digits, '-' and '_' written "~XX". A topic
/// exchange then matches it exactly (no '.', '*' or '#' in KEY). Empty when it is longer than a
/// routing key may be.
std::string BrokerDestination(std::string_view destination);

class BrokerRelay {
 public:
  struct Handlers {
    /// A MESSAGE for subscription `relayId`, with the sender's headers and body. Relay thread.
    std::function<void(const std::string& relayId, StompFrame message)> onMessage;
    /// The connection went away (every broker subscription with it). Relay thread.
    std::function<void()> onLost;
  };

  BrokerRelay(RelayOptions options, Handlers handlers);
  ~BrokerRelay();
  BrokerRelay(const BrokerRelay&) = delete;
  BrokerRelay& operator=(const BrokerRelay&) = delete;

  void Start();
  void Stop();

  bool connected() const { return mConnected.load(); }
  /// Subscribes at the broker without waiting: `done` runs once on the relay thread, with true
  /// when the broker confirmed within `timeout`, false when it did not (not connected, refused,
  /// timed out, or lost meanwhile). Must be quick and must not block.
  void Subscribe(const std::string& relayId, const std::string& brokerDestination,
                 std::chrono::milliseconds timeout, std::function<void(bool)> done);
  void Unsubscribe(const std::string& relayId);
  /// Queues a SEND of `headers` (packed into one header the broker passes on untouched) and
  /// `body`; false when not connected or too much is waiting.
  bool Send(const std::string& brokerDestination,
            const std::vector<std::pair<std::string, std::string>>& headers,
            const std::string& body);

  /// "stomp://HOST:PORT (connected)" or "... (unreachable)", for the status page.
  std::string Describe() const;

 private:
  void Connect();
  void OnTcpConnected();
  void ReadMore();
  void OnFrame(StompFrame frame);
  void Write(std::string frame, bool counted);  // counted: a Send, in mQueuedBytes
  void WriteNext();
  void ArmSilenceTimer();
  void Lost(const std::string& reason);

  RelayOptions mOptions;
  Handlers mHandlers;
  std::string mName;  // stomp://host:port
  boost::asio::io_context mIoc;
  boost::asio::ip::tcp::socket mSocket;
  boost::asio::ip::tcp::resolver mResolver;
  boost::asio::steady_timer mTimer;  // connect deadline, then silence
  boost::asio::steady_timer mRetry;  // back-off between attempts
  std::thread mThread;
  std::atomic<bool> mConnected{false};
  std::atomic<bool> mStopped{false};
  std::atomic<size_t> mQueuedBytes{0};

  // Relay thread only.
  bool mOpen = false;             // the TCP connection is up (CONNECTED may still be awaited)
  std::uint64_t mGeneration = 0;  // one per connection attempt
  bool mEverConnected = false;
  std::optional<std::chrono::steady_clock::time_point> mOutageSince;
  bool mOutageLogged = false;
  std::chrono::milliseconds mBackoff{100};
  std::string mReadBuffer;
  std::array<char, 16 * 1024> mChunk{};
  std::deque<std::pair<std::string, bool>> mWriteQueue;  // frame, counted
  bool mWriting = false;
  std::uint64_t mNextReceipt = 1;
  struct PendingSubscribe {
    std::function<void(bool)> done;
    std::shared_ptr<boost::asio::steady_timer> deadline;
  };
  std::map<std::string, PendingSubscribe> mPendingSubscribes;  // by receipt id
  /// Answers every pending subscription with false.
  void FailPendingSubscribes();
};

}  // namespace server
