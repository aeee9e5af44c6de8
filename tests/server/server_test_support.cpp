/*
 * Drives a server from the client side, over raw TCP for HTTP and over Beast for STOMP frames in
 * WebSocket messages. The raw path sends bytes unchanged, gathers what comes back in a
 * per-connection pending buffer and cuts complete answers off its front, so bytes read too far
 * stay there for the next call. The WebSocket path turns an asynchronous read into a blocking one
 * by running its own io_context, and keeps the close code for a later check. Small builders and
 * parsers for JSON bodies and STOMP frames serve both the sending and the checking side.
 */
#include "server_test_support.h"

#include <arpa/inet.h>
#include <boost/beast/http.hpp>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>

namespace server_test {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// ---- TempDir, TestServer --------------------------------------------------------------------

TempDir::TempDir() {
  // The process id and random number keep test processes running at the same time apart, and the
  // counter separates folders made within one process.
  static std::atomic<int> counter{0};
  std::random_device rd;
  mPath = std::filesystem::temp_directory_path() /
          ("arcane-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()) + "-" +
           std::to_string(counter++));
  std::filesystem::create_directories(mPath);
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal through ec instead of throwing, since an
  // exception leaving a destructor would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(mPath, ec);
}

TestServer::TestServer(server::Limits limits, int threads) {
  server::ServerOptions options;
  // Port 0 lets the system pick a free port, so tests can run side by side; port() tells which one
  // it was.
  options.port = 0;
  options.dbPath = dbPath();
  options.threads = threads;
  options.limits = limits;
  mServer = std::make_unique<server::Server>(options);
  mServer->Start();
}

// A test that has already called Stop() causes a second call here. The members then go in reverse
// order, the server before the folder that holds its database.
TestServer::~TestServer() { mServer->Stop(); }

// ---- Raw HTTP -------------------------------------------------------------------------------

namespace {

int ConnectLoopback(unsigned short port, int receiveBuffer = 0) {
  // SOCK_CLOEXEC keeps the descriptor out of programs the test process starts. An inherited copy
  // would hold the connection open after this side closed it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return; without it SIGPIPE would end the test process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads what is available within the deadline; false on end of connection or time-out.
bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  // The remaining time is worked out afresh on each call, so a peer that trickles bytes cannot
  // stretch the total wait. Less than a millisecond rounds down to 0 and counts as expired, and a
  // negative value never reaches poll, which would wait without limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[8192];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // plain char above 0x7F may have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits one complete answer off the front of `buffer`; false while it is incomplete.
// `atEnd`: the connection ended, so an answer without Content-Length is complete.
bool TakeResponse(std::string& buffer, bool atEnd, HttpResponse& out) {
  for (;;) {
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    HttpResponse r;
    r.statusLine = buffer.substr(0, buffer.find("\r\n"));
    // Keeps the CRLF of the last header line but not the blank line, so that Header() finds every
    // line ended the same way.
    r.headers = buffer.substr(0, headEnd + 2);
    // "HTTP/1.1 200" has 12 characters and its code starts at offset 9. A shorter line leaves the
    // status at 0.
    if (r.statusLine.size() >= 12) r.status = std::atoi(r.statusLine.c_str() + 9);
    if (r.status == 100) {  // an interim answer: skip it
      // The interim bytes leave the buffer here, so they are kept in out.raw. The caller has to
      // pass the same object again if the final answer takes more reads, or they would be missing
      // from raw.
      out.raw += buffer.substr(0, headEnd + 4);
      buffer.erase(0, headEnd + 4);
      continue;
    }
    const auto cl = r.Header("content-length");
    const size_t bodyStart = headEnd + 4;
    // With a Content-Length the body must be complete, unless the connection ended early: if 100
    // bytes were announced and 40 came, the other branch returns those 40 as the body.
    if (cl && !(atEnd && buffer.size() < bodyStart + std::stoul(*cl))) {
      const size_t length = std::stoul(*cl);
      if (buffer.size() < bodyStart + length) return false;
      r.body = buffer.substr(bodyStart, length);
      r.raw = out.raw + buffer.substr(0, bodyStart + length);
      buffer.erase(0, bodyStart + length);
    } else {
      if (!atEnd) return false;
      r.body = buffer.substr(bodyStart);
      r.raw = out.raw + buffer;
      buffer.clear();
    }
    out = std::move(r);
    return true;
  }
}

}  // namespace

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  const std::string wanted = Lower(name) + ":";
  // Starts at the CRLF that ends the status line, so that line is never matched. pos stands on the
  // CRLF before the line to test, and the loop ends when nothing follows it.
  size_t pos = headers.find("\r\n");
  while (pos != std::string::npos && pos + 2 < headers.size()) {
    const size_t start = pos + 2;
    const size_t end = headers.find("\r\n", start);
    const std::string line = headers.substr(start, end - start);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
    pos = end;
  }
  return std::nullopt;
}

HttpResponse RawRequest(unsigned short port, std::string_view bytes) {
  RawConnection c(port);
  // The result of Send is not checked, because a server may answer and close before it has taken
  // all the bytes, and that answer is still worth reading. If the connection failed, the returned
  // status is 0.
  c.Send(bytes);
  return c.ReadResponse();
}

HttpResponse Request(unsigned short port, std::string_view method, std::string_view target,
                     std::string_view body, std::string_view contentType) {
  std::string req = std::string(method) + " " + std::string(target) +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // A POST without a body still announces Content-Length: 0, while other methods without a body
  // carry neither header.
  if (!body.empty() || method == "POST") {
    req += "Content-Type: " + std::string(contentType) + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "\r\n";
  req += body;
  return RawRequest(port, req);
}

std::string LogInfoJson(std::optional<std::string> deviceId, std::string eventType,
                        std::optional<std::string> eventInfo, std::optional<std::string> region) {
  // ordered_json writes the keys in the order they are added here, where the plain json type would
  // sort them.
  nlohmann::ordered_json j;
  j["deviceId"] = deviceId ? nlohmann::ordered_json(*deviceId) : nlohmann::ordered_json(nullptr);
  j["eventType"] = eventType;
  j["eventInfo"] = eventInfo ? nlohmann::ordered_json(*eventInfo) : nlohmann::ordered_json(nullptr);
  j["region"] = region ? nlohmann::ordered_json(*region) : nlohmann::ordered_json(nullptr);
  return j.dump();
}

RawConnection::RawConnection(unsigned short port, int receiveBuffer)
    : mFd(ConnectLoopback(port, receiveBuffer)) {}

RawConnection::~RawConnection() {
  if (mFd >= 0) ::close(mFd);
}

bool RawConnection::Send(std::string_view bytes) { return mFd >= 0 && SendAll(mFd, bytes); }

HttpResponse RawConnection::ReadResponse(std::chrono::milliseconds timeout) {
  HttpResponse r;
  if (mFd < 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tries the pending bytes before reading, so when two answers arrived together the second call
    // returns at once without touching the socket.
    if (TakeResponse(mPending, false, r)) return r;
    if (!ReadSome(mFd, mPending, deadline)) {
      // A time-out ends up here just like the end of the connection, so an answer without
      // Content-Length is returned with what has come so far. If no status could be parsed, raw
      // shows the leftover bytes for diagnosis.
      TakeResponse(mPending, true, r);
      if (r.status == 0) r.raw = mPending;
      return r;
    }
  }
}

bool RawConnection::ReadUntil(std::string_view marker, std::string& out,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Searches the whole pending text after each read, so a marker split over two reads is found.
    // On failure out is untouched and the bytes stay pending.
    const size_t at = mPending.find(marker);
    if (at != std::string::npos) {
      out = mPending.substr(0, at + marker.size());
      mPending.erase(0, at + marker.size());
      return true;
    }
    if (mFd < 0 || !ReadSome(mFd, mPending, deadline)) return false;
  }
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds timeout) {
  if (mFd < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{mFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(mFd, buf, sizeof buf, 0);
    // Polls directly instead of through ReadSome, whose false does not tell a time-out from an
    // end. Here a time-out gives false, while an orderly end or a reset gives true. Data that
    // arrives meanwhile is kept for later reads.
    if (n <= 0) return true;
    mPending.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> RawConnection::ReadAvailable(std::chrono::milliseconds quiet) {
  if (!mPending.empty()) return std::exchange(mPending, {});
  if (mFd < 0) return std::string();
  pollfd p{mFd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return std::nullopt;
  char buf[64 * 1024];
  const ssize_t n = ::recv(mFd, buf, sizeof buf, 0);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// ---- WebSocket ------------------------------------------------------------------------------

WsClient::WsClient(unsigned short port, std::string_view target, std::string_view subprotocol)
    : mWs(mIoc) {
  auto& tcpStream = beast::get_lowest_layer(mWs);
  tcpStream.expires_after(std::chrono::seconds(5));
  tcpStream.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  const std::string proto(subprotocol);
  // The decorator has to be set before the handshake, as it edits the upgrade request. It holds
  // its own copy of the name because the stream keeps it.
  mWs.set_option(websocket::stream_base::decorator([proto](websocket::request_type& req) {
    if (!proto.empty()) req.set(beast::http::field::sec_websocket_protocol, proto);
  }));
  websocket::response_type res;
  beast::error_code ec;
  mWs.handshake(res, "127.0.0.1", std::string(target), ec);
  if (ec) throw std::runtime_error("WebSocket handshake failed: " + ec.message());
  mSubprotocol = std::string(res[beast::http::field::sec_websocket_protocol]);
  tcpStream.expires_never();
}

bool WsClient::Send(std::string_view text) {
  beast::error_code ec;
  mWs.text(true);
  mWs.write(net::buffer(text.data(), text.size()), ec);
  return !ec;
}

std::optional<std::string> WsClient::Receive(std::chrono::milliseconds timeout) {
  beast::flat_buffer buffer;
  beast::error_code result;
  bool done = false;
  beast::get_lowest_layer(mWs).expires_after(timeout);
  mWs.async_read(buffer, [&](beast::error_code ec, size_t) {
    result = ec;
    done = true;
  });
  // run() leaves the io_context stopped once it is out of work, so without restart() the next
  // receive would return without reading. run() comes back after the read handler has finished,
  // which is why the handler may refer to locals. An expired timer closes the socket, so the
  // client is of no use after a time-out.
  mIoc.restart();
  mIoc.run();
  beast::get_lowest_layer(mWs).expires_never();
  if (!done || result) {
    // The close code counts once the close frame arrived, even when the transport then broke:
    // Beast's server-side teardown may close before the client's close reply is read, and the
    // client then sees a reset instead of a clean end.
    mCloseCode = mWs.reason().code;
    return std::nullopt;
  }
  return beast::buffers_to_string(buffer.data());
}

size_t WsClient::BytesWaiting() {
  beast::error_code ec;
  // Counts raw bytes in the socket, WebSocket framing included, but not those Beast has already
  // taken into its own buffer.
  const size_t n = beast::get_lowest_layer(mWs).socket().available(ec);
  return ec ? 0 : n;
}

bool WsClient::ExpectClose(std::chrono::milliseconds timeout) {
  const auto message = Receive(timeout);
  // A plain time-out also yields no message, but leaves the close code at 0 and so gives false.
  return !message && mCloseCode != 0;
}

bool WsClient::ConnectStomp() {
  if (!Send(GameFrame("CONNECT", {{"accept-version", "1.2"}, {"host", ""}}))) return false;
  const auto reply = Receive();
  return reply && FrameCommand(*reply) == "CONNECTED";
}

bool WsClient::Subscribe(std::string_view id, std::string_view destination) {
  const std::string receipt = "sub-receipt-" + std::to_string(++mReceipts);
  if (!Send(GameFrame("SUBSCRIBE",
                      {{"id", id}, {"destination", destination}, {"receipt", receipt}}))) {
    return false;
  }
  // The very next message has to be the receipt. If another subscription of this client delivers a
  // message first, that message is consumed and the result is false.
  const auto reply = Receive();
  return reply && FrameCommand(*reply) == "RECEIPT" && FrameHeader(*reply, "receipt-id") == receipt;
}

// ---- Frames ---------------------------------------------------------------------------------

std::string GameFrame(std::string_view command,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> headers,
                      std::string_view body) {
  // UTF-16 code units of UTF-8 text: one per character, two for characters past U+FFFF.
  size_t units = 0;
  // Continuation bytes (10xxxxxx) are skipped, and a lead byte from 0xF0 up stands for a surrogate
  // pair. "a0 été" is 8 bytes but gives 6 units.
  for (unsigned char c : body) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  std::string out(command);
  out += "\ncontent-length:" + std::to_string(units) + "\n";
  for (const auto& [k, v] : headers) {
    out += std::string(k) + ":" + std::string(v) + "\n";
  }
  out += "\n";
  out += body;
  out.push_back('\0');
  return out;
}

std::optional<std::string> FrameHeader(std::string_view frame, std::string_view key) {
  size_t pos = frame.find('\n');
  while (pos != std::string_view::npos) {
    const size_t start = pos + 1;
    const size_t end = frame.find('\n', start);
    // An empty line ends the header block, so text in the body that looks like a header is never
    // matched. For a repeated key the first value is returned.
    if (end == std::string_view::npos || end == start) break;
    const std::string_view line = frame.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && line.substr(0, colon) == key) {
      return std::string(line.substr(colon + 1));
    }
    pos = end;
  }
  return std::nullopt;
}

std::string FrameCommand(std::string_view frame) {
  return std::string(frame.substr(0, frame.find('\n')));
}

std::string FrameBody(std::string_view frame) {
  // The first blank line ends the headers, so later ones stay part of the body. One trailing NUL
  // is dropped.
  const size_t start = frame.find("\n\n");
  if (start == std::string_view::npos) return {};
  std::string_view body = frame.substr(start + 2);
  if (!body.empty() && body.back() == '\0') body.remove_suffix(1);
  return std::string(body);
}

}  // namespace server_test
