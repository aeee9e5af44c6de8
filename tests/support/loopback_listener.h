// What the loopback test servers share: an io_context run by one thread, with an acceptor bound
// to 127.0.0.1 on a port the system picks. Used inside tests/support only.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <thread>

namespace testing_support {

struct LoopbackListener {
  LoopbackListener() {
    using boost::asio::ip::tcp;
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }
  ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  /// Starts the server thread; queue the first accept before.
  void Start() {
    thread = std::thread([this] { ioc.run(); });
  }
  /// Ends the server thread and closes the acceptor; false when already stopped. Afterwards the
  /// owner may touch everything the thread used.
  bool Stop() {
    if (!thread.joinable()) return false;
    ioc.stop();
    thread.join();
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return true;
  }

  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
  std::thread thread;
};

}  // namespace testing_support
