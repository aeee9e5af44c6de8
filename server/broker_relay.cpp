/*
 * Keeps one STOMP connection to a shared broker on a thread of its own and reconnects whenever it
 * fails. Connect, OnTcpConnected and ReadMore bring the connection up, and TakeFrame cuts the
 * incoming bytes into frames that OnFrame hands to the callbacks. Calls from other threads are
 * posted to the io_context, so sockets, timers, the write queue and pending subscriptions are
 * touched by the relay thread alone; the atomics are what both sides share. Failures of a
 * connection end in Lost, which resets its state, raises mGeneration so that old callbacks do
 * nothing, and schedules the next attempt.
 */
#include "server/broker_relay.h"

#include "server/log.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <pthread.h>

#include <charconv>

namespace server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kMaxRoutingKey = 255;               // AMQP's limit
constexpr size_t kMaxBrokerFrame = 4 * 1024 * 1024;  // more unparsed than this is a fault
constexpr std::string_view kPackedHeaders = "arcane-headers";
// Attempts go 0.1, 0.2, 0.4 ... s apart, then every 2 s: cheap for the broker, and clients are
// not kept waiting long once it is back.
constexpr std::chrono::milliseconds kMaxBackoff{2000};

// Drops the unescaper's own error text; callers need only know that the part was malformed.
bool Unescape(std::string_view in, std::string& out) {
  std::string error;
  return UnescapeStompHeader(in, out, error);
}

// Takes one frame from the front of `buffer` (after any heart-beat line ends). Nothing when
// the frame is incomplete; `error` set when it is malformed.
std::optional<StompFrame> TakeFrame(std::string& buffer, std::string& error) {
  size_t pos = 0;
  while (pos < buffer.size() && (buffer[pos] == '\n' || buffer[pos] == '\r')) ++pos;
  // Leading line ends are consumed even when no frame follows, so heart-beats do not pile up in
  // the buffer of an idle connection.
  buffer.erase(0, pos);
  if (buffer.empty()) return std::nullopt;
  StompFrame frame;
  size_t at = 0;
  std::optional<size_t> contentLength;
  bool first = true;
  for (;;) {
    const size_t lf = buffer.find('\n', at);
    // An incomplete frame stays in the buffer untouched and is parsed again from its start once
    // more bytes have come.
    if (lf == std::string::npos) return std::nullopt;
    std::string_view line(buffer.data() + at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = lf + 1;
    if (first) {
      frame.command = std::string(line);
      first = false;
      continue;
    }
    if (line.empty()) break;
    const size_t colon = line.find(':');
    std::string key, value;
    if (colon == std::string_view::npos || !Unescape(line.substr(0, colon), key) ||
        !Unescape(line.substr(colon + 1), value)) {
      error = "malformed header from the broker";
      return std::nullopt;
    }
    // The first content-length counts; a repeated one is kept as a plain header and does not
    // change where the body ends.
    if (key == "content-length" && !contentLength) {
      size_t n = 0;
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || p != value.data() + value.size()) {
        error = "bad content-length from the broker";
        return std::nullopt;
      }
      contentLength = n;
    }
    frame.headers.emplace_back(std::move(key), std::move(value));
  }
  size_t end;
  if (contentLength) {
    if (buffer.size() < at + *contentLength + 1) return std::nullopt;
    end = at + *contentLength;
    if (buffer[end] != '\0') {
      error = "frame from the broker does not end where its content-length says";
      return std::nullopt;
    }
  } else {
    // Without a content-length the body runs to the first NUL, so such a body cannot itself
    // contain one.
    end = buffer.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
  }
  frame.body = buffer.substr(at, end - at);
  buffer.erase(0, end + 1);
  return frame;
}

// Our headers in one value: "key:value" lines, each part escaped as a STOMP header is. The
// broker then neither reads nor refuses any of them (RabbitMQ interprets some, such as
// priority or expiration, and drops the connection over a bad one).
std::string PackHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  // A pair such as "a" and "b:c" becomes the line "a:b\cc". Escaping also hides line ends inside a
  // value, so a raw line end always closes a pair.
  std::string packed;
  for (const auto& [k, v] : headers) {
    packed += EscapeStompHeader(k) + ":" + EscapeStompHeader(v) + "\n";
  }
  return packed;
}

// Reverses PackHeaders. TakeFrame has already undone the escaping of the header as a whole; this
// undoes that of each part. An empty value gives true and no headers. On false, `out` may already
// hold the pairs before the bad line, so the caller must discard it.
bool UnpackHeaders(std::string_view packed, std::vector<std::pair<std::string, std::string>>& out) {
  while (!packed.empty()) {
    const size_t lf = packed.find('\n');
    if (lf == std::string_view::npos) return false;
    const std::string_view line = packed.substr(0, lf);
    packed.remove_prefix(lf + 1);
    const size_t colon = line.find(':');
    std::string k, v;
    if (colon == std::string_view::npos || !Unescape(line.substr(0, colon), k) ||
        !Unescape(line.substr(colon + 1), v)) {
      return false;
    }
    out.emplace_back(std::move(k), std::move(v));
  }
  return true;
}

bool HasLineBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
  // stop before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::optional<RelayOptions> ParseBrokerUrl(std::string_view url, std::string& error) {
  constexpr std::string_view kScheme = "stomp://";
  if (!url.starts_with(kScheme)) {
    error = "the broker URL must start with stomp://";
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  const size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  RelayOptions o;
  if (slash != std::string_view::npos && slash + 1 < url.size()) {
    o.vhost = std::string(url.substr(slash + 1));
  }
  if (authority.find('@') != std::string_view::npos) {
    error =
        "put the broker login in ARCANE_BROKER_LOGIN and ARCANE_BROKER_PASSCODE, not in the URL";
    return std::nullopt;
  }
  std::string_view host, port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed [ in the broker URL";
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') {
      port = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    error = "the broker URL names no host";
    return std::nullopt;
  }
  o.host = std::string(host);
  // Without a port, or with nothing after the colon, the default from RelayOptions stays.
  if (!port.empty()) {
    unsigned value = 0;
    const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Checking `p` refuses trailing characters, as in "61613x", and the range check must come
    // before the narrowing cast below.
    if (ec != std::errc() || p != port.data() + port.size() || value == 0 || value > 65535) {
      error = "the broker URL has an invalid port";
      return std::nullopt;
    }
    o.port = static_cast<unsigned short>(value);
  }
  return o;
}

// For example "/topic/a.b" gives the key "arcane.~2Ftopic~2Fa~2Eb". '~' is itself escaped, as
// "~7E", so two different destinations never share a key.
std::string BrokerDestination(std::string_view destination) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string key = "arcane.";
  for (const char ch : destination) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_') {
      key.push_back(ch);
    } else {
      key.push_back('~');
      key.push_back(kHex[c >> 4]);
      key.push_back(kHex[c & 15]);
    }
  }
  // The prefix takes 7 of the 255 bytes and each escaped byte takes 3, so 248 plain characters fit
  // but only 82 escaped ones.
  if (key.size() > kMaxRoutingKey) return {};
  return "/exchange/amq.topic/" + key;
}

BrokerRelay::BrokerRelay(RelayOptions options, Handlers handlers)
    : mOptions(std::move(options)),
      mHandlers(std::move(handlers)),
      mName("stomp://" +
            (mOptions.host.find(':') != std::string::npos ? "[" + mOptions.host + "]"
                                                          : mOptions.host) +
            ":" + std::to_string(mOptions.port)),
      mSocket(mIoc),
      mResolver(mIoc),
      mTimer(mIoc),
      mRetry(mIoc) {
  // A NUL would end the CONNECT frame early, just as a line end would start a header of its own.
  // Checking here reports it to whoever builds the relay, before any thread runs.
  if (HasLineBreakOrNul(mOptions.login) || HasLineBreakOrNul(mOptions.passcode) ||
      HasLineBreakOrNul(mOptions.vhost)) {
    throw std::runtime_error("the broker login, passcode and virtual host must be one line each");
  }
}

BrokerRelay::~BrokerRelay() { Stop(); }

void BrokerRelay::Start() {
  // Posted before the thread starts, so that run() finds work and does not return at once.
  net::post(mIoc, [this] { Connect(); });
  mThread = std::thread([this] {
    pthread_setname_np(pthread_self(), "arcane-relay");
    for (;;) {
      try {
        // An exception from a handler leaves the io_context usable, so run() is simply entered
        // again. It returns normally when no work is left, and that ends the thread.
        mIoc.run();
        return;
      } catch (const std::exception& e) {
        LogError("broker: unexpected exception in the relay: {}", e.what());
      }
    }
  });
}

// Only the first call does the work. It must not come from a relay callback, since the relay
// thread cannot join itself.
void BrokerRelay::Stop() {
  if (mStopped.exchange(true)) return;
  // The closing is done on the relay thread, which owns these objects. mStopped is already set, so
  // when the aborted read reports its error, Lost cleans up without logging, calling onLost or
  // retrying.
  net::post(mIoc, [this] {
    boost::system::error_code ignored;
    mTimer.cancel();
    mRetry.cancel();
    mResolver.cancel();
    mSocket.close(ignored);
    mConnected = false;
    FailPendingSubscribes();
  });
  if (mThread.joinable()) mThread.join();
}

std::string BrokerRelay::Describe() const {
  return mName + (connected() ? " (connected)" : " (unreachable)");
}

void BrokerRelay::Connect() {
  if (mStopped) return;
  // One deadline covers name lookup, the TCP connection and the wait for CONNECTED. Arming the
  // silence timer later cancels it, as both use mTimer.
  mTimer.expires_after(std::chrono::seconds(5));
  mTimer.async_wait([this, generation = mGeneration](boost::system::error_code ec) {
    if (!ec && generation == mGeneration && !mConnected) {
      Lost("no answer within 5 s");
    }
  });
  const std::uint64_t generation = mGeneration;
  mResolver.async_resolve(
      mOptions.host, std::to_string(mOptions.port),
      [this, generation](boost::system::error_code ec, tcp::resolver::results_type results) {
        if (generation != mGeneration) return;
        if (ec) return Lost("cannot resolve " + mOptions.host + ": " + ec.message());
        net::async_connect(mSocket, results,
                           [this, generation](boost::system::error_code ec2, const auto&) {
                             if (generation != mGeneration) return;
                             if (ec2) return Lost(ec2.message());
                             OnTcpConnected();
                           });
      });
}

void BrokerRelay::OnTcpConnected() {
  // Frames can be written from here on, but Send and Subscribe still refuse until CONNECTED sets
  // mConnected.
  mOpen = true;
  boost::system::error_code ignored;
  mSocket.set_option(tcp::no_delay(true), ignored);
  // CONNECT headers are not escaped, so their values may not hold line ends.
  std::string connect = "CONNECT\naccept-version:1.2\nhost:" + mOptions.vhost + "\n";
  if (!mOptions.login.empty()) connect += "login:" + mOptions.login + "\n";
  if (!mOptions.passcode.empty()) connect += "passcode:" + mOptions.passcode + "\n";
  // With the default heartBeat this is "0,5000": we send no beats and ask the broker for one every
  // 5000 ms.
  connect += "heart-beat:0," + std::to_string(mOptions.heartBeat.count()) + "\n\n";
  // Appended separately because a NUL inside a string literal would end the literal when it is
  // added.
  connect.push_back('\0');
  Write(std::move(connect), false);
  ReadMore();
}

void BrokerRelay::ReadMore() {
  mSocket.async_read_some(net::buffer(mChunk), [this, generation = mGeneration](
                                                   boost::system::error_code ec, size_t n) {
    if (generation != mGeneration) return;
    if (ec) return Lost(ec == net::error::eof ? "the broker closed the connection" : ec.message());
    // Any bytes count as a sign of life, not just heart-beats. Before CONNECTED the connect
    // deadline must stay in force, so it is not re-armed.
    if (mConnected) ArmSilenceTimer();
    mReadBuffer.append(mChunk.data(), n);
    std::string error;
    while (auto frame = TakeFrame(mReadBuffer, error)) {
      OnFrame(std::move(*frame));
      // OnFrame may have called Lost, which has emptied the buffer and replaced the socket;
      // reading on would use the next attempt's socket.
      if (!mOpen) return;
    }
    if (!error.empty()) return Lost(error);
    // Complete frames are gone by now, so what is left is one unfinished frame.
    if (mReadBuffer.size() > kMaxBrokerFrame) return Lost("a frame from the broker is too big");
    ReadMore();
  });
}

void BrokerRelay::ArmSilenceTimer() {
  // With the default of 5000 ms this is 15 s. Setting a new expiry cancels the previous wait,
  // which then ends with an error and does nothing.
  mTimer.expires_after(3 * mOptions.heartBeat);
  mTimer.async_wait([this, generation = mGeneration](boost::system::error_code ec) {
    if (!ec && generation == mGeneration) Lost("no heart-beat from the broker");
  });
}

void BrokerRelay::OnFrame(StompFrame frame) {
  if (frame.command == "CONNECTED") {
    mConnected = true;
    // Reset only on CONNECTED, not when TCP connects, so a broker that accepts and then drops us
    // still faces growing pauses.
    mBackoff = std::chrono::milliseconds(100);
    ArmSilenceTimer();
    if (mOutageSince) {
      LogNotice(
          "broker: {} is back after {:.1f} s", mName,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - *mOutageSince).count());
    } else {
      LogNotice("broker: connected to {}", mName);
    }
    mOutageSince.reset();
    mOutageLogged = false;
    mEverConnected = true;
  } else if (frame.command == "MESSAGE") {
    const std::string* subscription = frame.Header("subscription");
    if (!subscription || !mHandlers.onMessage) return;
    StompFrame message;
    // The handler gets the message in the form of the sender's SEND: the broker's own headers are
    // left behind and only the packed ones are restored.
    message.command = "SEND";
    if (const std::string* packed = frame.Header(kPackedHeaders)) {
      if (!UnpackHeaders(*packed, message.headers)) return;  // not one of ours
    }
    message.body = std::move(frame.body);
    mHandlers.onMessage(*subscription, std::move(message));
  } else if (frame.command == "RECEIPT") {
    const std::string* id = frame.Header("receipt-id");
    if (!id) return;
    const auto it = mPendingSubscribes.find(*id);
    // The deadline has already answered this subscription with false, so a late receipt is
    // ignored.
    if (it == mPendingSubscribes.end()) return;
    PendingSubscribe pending = std::move(it->second);
    // Erased before `done` runs, so the entry cannot be answered twice. A deadline that has
    // already fired and is queued finds nothing either.
    mPendingSubscribes.erase(it);
    pending.deadline->cancel();
    pending.done(true);
  } else if (frame.command == "ERROR") {
    const std::string* message = frame.Header("message");
    // An ERROR costs the whole connection, so one refused subscription ends the others with it.
    Lost("the broker answered ERROR: " + (message ? *message : frame.body));
  }
}

void BrokerRelay::Write(std::string frame, bool counted) {
  mWriteQueue.push_back({std::move(frame), counted});
  if (!mWriting) WriteNext();
}

// Sends one frame at a time, as writes on a socket must not overlap. The frame stays at the front
// until its write completes because the buffer points into it; a deque's push_back does not move
// it.
void BrokerRelay::WriteNext() {
  if (mWriteQueue.empty() || !mOpen) {
    mWriting = false;
    return;
  }
  mWriting = true;
  net::async_write(mSocket, net::buffer(mWriteQueue.front().first),
                   [this, generation = mGeneration](boost::system::error_code ec, size_t) {
                     if (generation != mGeneration) return;
                     mWriting = false;
                     if (ec) return Lost(ec.message());
                     if (mWriteQueue.front().second) {
                       mQueuedBytes -= mWriteQueue.front().first.size();
                     }
                     mWriteQueue.pop_front();
                     WriteNext();
                   });
}

void BrokerRelay::Lost(const std::string& reason) {
  // Callbacks of this connection that are still queued see a new generation and do nothing.
  ++mGeneration;
  // Remembered so that onLost runs only when an established connection ends, not after each failed
  // attempt.
  const bool wasConnected = mConnected.exchange(false);
  mOpen = false;
  boost::system::error_code ignored;
  mTimer.cancel();
  mResolver.cancel();
  mSocket.close(ignored);
  mReadBuffer.clear();
  // SENDs still queued are dropped here although Send returned true for them; their bytes must be
  // given back, or the limit would shrink with each outage.
  for (const auto& [frame, counted] : mWriteQueue) {
    if (counted) mQueuedBytes -= frame.size();
  }
  mWriteQueue.clear();
  mWriting = false;
  FailPendingSubscribes();
  if (mStopped) return;
  // One line per outage, however many attempts it takes.
  if (!mOutageSince) mOutageSince = std::chrono::steady_clock::now();
  if (!mOutageLogged) {
    mOutageLogged = true;
    if (mEverConnected) {
      LogError("broker: lost {}: {}; STOMP clients get ERROR until it is back", mName, reason);
    } else {
      LogError("broker: cannot reach {}: {}; retrying with back-off", mName, reason);
    }
  }
  if (wasConnected && mHandlers.onLost) mHandlers.onLost();
  mSocket = tcp::socket(mIoc);
  mRetry.expires_after(mBackoff);
  // The pauses grow 100, 200, 400, 800, 1600 ms; the next doubling, 3200, is capped at 2000.
  mBackoff = std::min(mBackoff * 2, kMaxBackoff);
  mRetry.async_wait([this, generation = mGeneration](boost::system::error_code ec) {
    if (!ec && generation == mGeneration) Connect();
  });
}

void BrokerRelay::FailPendingSubscribes() {
  // Emptied before any callback runs, so each pending entry is answered once.
  auto pending = std::move(mPendingSubscribes);
  mPendingSubscribes.clear();
  for (auto& [id, p] : pending) {
    p.deadline->cancel();
    p.done(false);
  }
}

void BrokerRelay::Subscribe(const std::string& relayId, const std::string& brokerDestination,
                            std::chrono::milliseconds timeout, std::function<void(bool)> done) {
  // The receipt counter and the pending map belong to the relay thread, so even a refusal is
  // reported from there.
  net::post(mIoc, [this, relayId, brokerDestination, timeout, done = std::move(done)]() mutable {
    if (!mConnected) return done(false);
    const std::string receipt = "sub-" + std::to_string(mNextReceipt++);
    auto deadline = std::make_shared<net::steady_timer>(mIoc, timeout);
    deadline->async_wait([this, receipt](boost::system::error_code ec) {
      // Cancelling the deadline ends up here, and `done` has then been taken care of by whoever
      // cancelled it.
      if (ec) return;  // answered, or failed with the connection
      const auto it = mPendingSubscribes.find(receipt);
      if (it == mPendingSubscribes.end()) return;
      PendingSubscribe pending = std::move(it->second);
      mPendingSubscribes.erase(it);
      pending.done(false);
    });
    mPendingSubscribes.emplace(receipt, PendingSubscribe{std::move(done), std::move(deadline)});
    StompFrame f{"SUBSCRIBE",
                 {{"id", relayId},
                  {"destination", brokerDestination},
                  {"ack", "auto"},
                  {"receipt", receipt}},
                 {}};
    Write(SerializeStompFrame(f), false);
  });
}

void BrokerRelay::Unsubscribe(const std::string& relayId) {
  net::post(mIoc, [this, relayId] {
    // Nothing to undo without a connection: the broker's subscriptions went with it.
    if (!mConnected) return;
    Write(SerializeStompFrame(StompFrame{"UNSUBSCRIBE", {{"id", relayId}}, {}}), false);
  });
}

// True means queued, not delivered: the frame is still dropped if the connection goes before it is
// written.
bool BrokerRelay::Send(const std::string& brokerDestination,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body) {
  if (!mConnected) return false;
  StompFrame f{"SEND",
               {{"destination", brokerDestination},
                {std::string(kPackedHeaders), PackHeaders(headers)},
                {"content-length", std::to_string(body.size())}},
               body};
  std::string frame = SerializeStompFrame(f);
  // Reserving before checking keeps concurrent senders from passing the limit together. With
  // 16777000 bytes queued and the default limit of 16777216, a 300-byte frame makes 17777300 minus
  // 1000000, that is 16777300, so it is refused and its 300 bytes are returned.
  if (mQueuedBytes.fetch_add(frame.size()) + frame.size() > mOptions.maxQueuedBytes) {
    mQueuedBytes -= frame.size();
    return false;
  }
  net::post(mIoc, [this, frame = std::move(frame)]() mutable {
    // The connection may have gone between the check above and this handler, so the reservation is
    // undone here.
    if (!mConnected) {
      mQueuedBytes -= frame.size();
      return;
    }
    Write(std::move(frame), true);
  });
  return true;
}

}  // namespace server
