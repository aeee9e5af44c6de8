// One HTTP connection: reads requests with Beast's parser under the header and body limits and
// time-outs, answers them through the Api (keep-alive when the client allows), and hands a
// WebSocket upgrade of "/chat" to a WsSession. Runs on the one thread of its io context.
#pragma once

#include "server/server_context.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace server {

class HttpSession : public Stoppable, public std::enable_shared_from_this<HttpSession> {
 public:
  /// `ioc` is the context whose thread runs `socket`.
  HttpSession(boost::asio::ip::tcp::socket socket, boost::asio::io_context& ioc, ServerContext& ctx,
              ConnectionSlot slot);
  ~HttpSession() override;
  void Run();
  void Stop() override;

 private:
  void ReadHeader();
  void WaitReadable();
  void ReadAvailable();
  void OnHeader();
  void OnBody();
  /// Reads from now on must be done within `limit`, else the connection is closed.
  void SetDeadline(std::chrono::steady_clock::duration limit);
  /// The connection is done or handed over: no deadline, and the timer lets go of it.
  void CancelDeadline();
  void Answer(HttpAnswer answer, bool keepAlive);
  void OnWrite(boost::beast::error_code ec, bool keepAlive);
  void RefuseParse(boost::beast::error_code ec);
  void Close();
  void HandOff();  // the socket moves to another owner; this session is done with it

  boost::beast::tcp_stream mStream;
  boost::asio::io_context& mIoc;
  boost::beast::tcp_stream::executor_type mExecutor;  // its io context's; valid after mStream moves
  boost::asio::steady_timer mTimer;  // for the deadline; armed once, moved on as it fires
  std::chrono::steady_clock::time_point mDeadline{};
  std::chrono::steady_clock::time_point mTimerExpiry{};
  bool mDeadlineSet = false;  // a read is under mDeadline
  bool mTimerArmed = false;
  boost::beast::flat_buffer mBuffer;
  std::optional<http::request_parser<http::string_body>> mParser;
  std::string mOut;  // the answer being written
  // Held while the store works on this connection's write.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> mWork;
  ServerContext& mCtx;
  ConnectionSlot mSlot;
  std::string mPeer;
  std::int64_t mArrivalMs = 0;
  bool mReading = false;    // a read is pending: Stop may cancel it
  bool mStopping = false;   // answer what is in progress, then close
  bool mHandedOff = false;  // the socket went to a WsSession or a lingering close
};

}  // namespace server
