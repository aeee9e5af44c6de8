// arcane-server's entry point: flags, start, and a graceful stop on SIGTERM or SIGINT.
#include "server/log.h"
#include "server/server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <exception>

// Turns the command line into ServerOptions, runs one Server and keeps the main thread asleep
// until SIGTERM or SIGINT arrives. Flags write straight into `options`, whose initial values serve
// as the defaults, and parsing ends before the server is built. The signal mask has to be set
// before that too, since a thread takes its mask from its creator. The exit code is 0 after a
// requested stop and 1 when an exception ends the run.
int main(int argc, char** argv) {
  server::ServerOptions options;
  std::string synchronous = "full";
  CLI::App app{"arcane-server: the Arcane Arena game server (HTTP API and STOMP over WebSocket)"};
  app.add_option("--bind", options.bindAddress, "address to listen on (loopback unless told)")
      ->capture_default_str();
  app.add_option("--port", options.port, "TCP port; 0 picks a free one (logged at start)")
      ->capture_default_str();
  app.add_option("--store,--db", options.dbPath,
                 "SQLite database file (created when missing) or a postgresql:// URL")
      ->capture_default_str();
  app.add_option("--broker", options.brokerUrl,
                 "stomp://HOST:PORT of a STOMP broker (RabbitMQ) shared with other instances; "
                 "login and passcode from ARCANE_BROKER_LOGIN and ARCANE_BROKER_PASSCODE");
  app.add_option("--web-root", options.webRoot,
                 "folder served at / beside the API (the web build), with cross-origin isolation");
  app.add_option("--threads", options.threads, "io threads; 0 = min(4, hardware threads)")
      ->capture_default_str()
      ->check(CLI::Range(0, 64));
  app.add_option("--max-connections", options.limits.maxConnections,
                 "open HTTP and WebSocket connections at most; more are answered 503")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000));
  app.add_option("--max-destination", options.limits.stompDestination,
                 "bytes in one STOMP destination at most; longer ones are refused with ERROR")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{1} << 20));
  app.add_option("--max-subscription-bytes", options.limits.subscriptionBytes,
                 "bytes one connection's STOMP subscriptions may hold together")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{1} << 30));
  // The bounds run from 64 KiB (1 << 16) to 1 TiB (1 << 40). The shift starts from size_t{1}
  // because 1 << 40 would overflow an int.
  app.add_option("--client-memory", options.limits.clientMemory,
                 "bytes all clients together may make the server hold (subscriptions and queued "
                 "frames); past it subscriptions are refused and slow readers closed")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1} << 16, size_t{1} << 40));
  app.add_option("--synchronous", synchronous,
                 "full: every answered write survives power loss; normal: only a crash")
      ->capture_default_str()
      ->check(CLI::IsMember({"full", "normal"}));
  // On a bad flag, and also for --help, this macro prints the message and returns from main, so
  // nothing below runs.
  CLI11_PARSE(app, argc, argv);
  // IsMember has already rejected other words, so anything but "full" here is "normal".
  options.durability =
      synchronous == "full" ? server::Durability::Full : server::Durability::Normal;

  // Block the stop signals in every thread (the io threads inherit the mask), then wait for
  // them here, so a signal never interrupts a handler half-way.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a socket the peer has closed then fails with EPIPE instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    server::Server srv(options);
    srv.Start();
    int signal = 0;
    // A stop signal sent while Start is still running stays pending, blocked, and is picked up
    // here at once.
    sigwait(&stopSignals, &signal);
    srv.Stop(signal == SIGTERM ? "SIGTERM" : "SIGINT");
  } catch (const std::exception& e) {
    server::LogError("cannot run: {}", e.what());
    return 1;
  }
  return 0;
}
