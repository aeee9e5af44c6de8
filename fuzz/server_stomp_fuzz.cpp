// The server's STOMP side on any WebSocket message: the frame parser, then one connected
// conversation (CONNECT first, then the message) with a broker that delivers to the sender
// itself. Frames the parser accepts are written and parsed again to the same frames.
#include "server/broker.h"
#include "server/stomp_connection.h"
#include "server/stomp_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Counts what the broker hands over; a real connection queues it.
struct CountingSubscriber : server::StompSubscriber {
  void Deliver(std::shared_ptr<const std::string> frame) override { bytes += frame->size(); }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const server::StompParse parse = server::ParseStompMessage(text);
  if (parse.ok() && !parse.frames.empty()) {
    std::string written;
    for (const server::StompFrame& f : parse.frames) {
      server::StompFrame copy = f;
      // Written without content-length, the body must not hold the NUL that would end it.
      if (copy.body.find('\0') != std::string::npos) return 0;
      std::erase_if(copy.headers, [](const auto& h) { return h.first == "content-length"; });
      written += server::SerializeStompFrame(copy);
    }
    const server::StompParse again = server::ParseStompMessage(written);
    if (!again.ok() || again.frames.size() != parse.frames.size()) std::abort();
    for (size_t i = 0; i < parse.frames.size(); ++i) {
      if (again.frames[i].command != parse.frames[i].command ||
          again.frames[i].body != parse.frames[i].body) {
        std::abort();
      }
    }
  }

  server::Broker broker;
  server::MemoryBudget budget(1 << 20);
  auto self = std::make_shared<CountingSubscriber>();
  {
    server::StompConnection conversation(broker, server::Limits{}, &budget);
    conversation.OnMessage(std::string_view("CONNECT\naccept-version:1.2\nhost:\n\n\0", 35), self);
    conversation.OnMessage(text, self);
  }
  // The conversation's end gives back all it held.
  if (budget.used() != 0 || broker.SubscriptionCount() != 0) std::abort();
  return 0;
}
