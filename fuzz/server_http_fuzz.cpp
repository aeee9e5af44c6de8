// One HTTP request as a client sends it, through the server's own path: Beast's parser with the
// server's limits, the header check, then the API with a real store (answers for writes wait
// for their commit). Whatever the bytes, the answer is a valid status with a body, and client
// text never reaches it unescaped.
#include "server/api.h"
#include "server/broker.h"
#include "server/limits.h"
#include "server/store.h"

#include <boost/beast/http.hpp>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace {

namespace http = boost::beast::http;

// A store in a private folder, replaced by a fresh one now and then so the database stays small
// over millions of runs.
struct Fixture {
  static constexpr int kWritesPerStore = 50000;
  std::filesystem::path dir;
  server::Limits limits;
  server::Broker broker;
  server::LiveCounters counters;
  std::unique_ptr<server::Store> store;
  std::unique_ptr<server::Api> api;
  int writes = 0;

  Fixture() {
    dir =
        std::filesystem::temp_directory_path() / ("arcane-http-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Open();
  }
  ~Fixture() {
    api.reset();
    store.reset();
    std::filesystem::remove_all(dir);
  }
  void Open() {
    api.reset();
    store.reset();
    std::filesystem::remove(dir / "fuzz.db");
    std::filesystem::remove(dir / "fuzz.db-wal");
    std::filesystem::remove(dir / "fuzz.db-shm");
    store = std::make_unique<server::Store>(
        server::StoreOptions{(dir / "fuzz.db").string(), server::Durability::Normal});
    api = std::make_unique<server::Api>(*store, broker, counters, limits, 0, false);
    writes = 0;
  }
};

bool HasControl(const std::string& s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(fixture.limits.header));
  parser.body_limit(fixture.limits.body);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec || !parser.is_done()) return 0;

  std::promise<server::HttpAnswer> answered;
  fixture.api->Handle(parser.get(), 0,
                      [&answered](server::HttpAnswer a) { answered.set_value(std::move(a)); });
  const server::HttpAnswer answer = answered.get_future().get();
  const unsigned status = static_cast<unsigned>(answer.status);
  if (status < 200 || status > 599) std::abort();
  if (status >= 400 &&
      (answer.body.empty() || answer.body.back() != '\n' || HasControl(answer.body))) {
    std::abort();
  }
  if (status == 200 && ++fixture.writes >= Fixture::kWritesPerStore) fixture.Open();
  return 0;
}
