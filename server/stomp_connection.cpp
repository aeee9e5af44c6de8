/*
 * Runs the server side of one STOMP 1.2 session. OnMessage parses text into frames, and Run feeds
 * them in order to OnFrame, which changes the session, calls the broker and collects replies in an
 * Outcome for the caller to send. When the broker cannot confirm a subscription at once, the
 * session pauses: Run stores the remaining frames and Resume carries on with them later. The
 * caller must hold back further messages during a pause, because Run replaces the stored frames
 * and does not append. Errors and DISCONNECT end in Close, which gives up all subscriptions and
 * their reserved bytes.
 */
#include "server/stomp_connection.h"

#include "server/log.h"

#include <iterator>
#include <utility>

namespace server {
namespace {

// "1.1,1.2" contains "1.2"; versions are compared as whole list items.
bool OffersVersion12(const std::string& list) {
  // For "1.1,1.2" the items start at 0 and 4; then `start` becomes 8, past the size of 7, and the
  // loop ends. Comparing whole items keeps "11.2" from matching.
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string_view item(list.data() + start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == "1.2") return true;
    start = end + 1;
  }
  return false;
}

std::string Receipt(const std::string& id) {
  StompFrame f{"RECEIPT", {{"receipt-id", id}}, {}};
  return SerializeStompFrame(f);
}

}  // namespace

// The broker is told to forget this connection's subscriber even when nobody called Close.
StompConnection::~StompConnection() { Close(); }

// Safe to repeat: Fail, DISCONNECT and the destructor may each get here, and only the first call
// acts. mSelf stays null until a first SUBSCRIBE, so without one the broker has nothing to remove.
void StompConnection::Close() {
  if (mClosed) return;
  mClosed = true;
  if (mSelf) mBroker.RemoveAll(mSelf);
  mSubscriptions.clear();
  Release(mSubscriptionBytes);
}

// Lowers the connection's own total and the shared budget together, mirroring what SUBSCRIBE added
// to both. `cost` is a copy, so Close can pass mSubscriptionBytes itself and end at zero.
void StompConnection::Release(size_t cost) {
  mSubscriptionBytes -= cost;
  if (mBudget) mBudget->Release(cost);
}

// An empty string means the destination is accepted; the broker's Refusal is read the same way.
std::string StompConnection::CheckDestination(const std::string& destination) const {
  if (destination.size() <= mMaxDestination) return {};
  return "destination is longer than " + std::to_string(mMaxDestination) + " bytes";
}

std::string StompConnection::ErrorFrame(const std::string& message, const std::string* receiptId) {
  StompFrame f;
  f.command = "ERROR";
  f.headers.emplace_back("message", message);
  if (receiptId) f.headers.emplace_back("receipt-id", *receiptId);
  f.body = message + "\n";
  f.headers.emplace_back("content-type", "text/plain");
  // Counts the newline added to the body: the message "no" gives a length of 3.
  f.headers.emplace_back("content-length", std::to_string(f.body.size()));
  return SerializeStompFrame(f);
}

// Ends the session: the ERROR frame goes after replies already collected, and the subscriptions
// are dropped at once. It returns false so that OnFrame can return the call directly. `frame` is
// null when the text did not parse, as there is then no receipt to quote.
bool StompConnection::Fail(const std::string& message, const StompFrame* frame, Outcome& out) {
  out.replies.push_back(ErrorFrame(message, frame ? frame->Header("receipt") : nullptr));
  out.close = true;
  out.error = message;
  Close();
  return false;
}

StompConnection::Outcome StompConnection::OnMessage(std::string_view text,
                                                    const std::shared_ptr<StompSubscriber>& self) {
  Outcome out;
  if (mClosed) return out;
  StompParse parse = ParseStompMessage(text);
  Run(std::move(parse.frames), std::move(parse.error), self, out);
  return out;
}

StompConnection::Outcome StompConnection::Resume(const std::shared_ptr<StompSubscriber>& self) {
  Outcome out;
  if (mClosed || !mPaused) return out;
  // Cleared before Run, which tests it after each frame and would otherwise stop again at the
  // first held one.
  mPaused = false;
  // The delayed receipt goes out ahead of replies to the held frames, which keeps answers in the
  // order of requests.
  if (mPausedReceipt) out.replies.push_back(Receipt(*std::exchange(mPausedReceipt, {})));
  // exchange empties the members before Run starts, since a held SUBSCRIBE may pause again and
  // fill them anew.
  Run(std::exchange(mHeld, {}), std::exchange(mHeldError, {}), self, out);
  return out;
}

void StompConnection::Run(std::vector<StompFrame> frames, std::string error,
                          const std::shared_ptr<StompSubscriber>& self, Outcome& out) {
  for (size_t i = 0; i < frames.size(); ++i) {
    // DISCONNECT returns true but sets out.close, so both are tested. Frames after it, and any
    // parse error, are ignored.
    if (!OnFrame(frames[i], self, out) || out.close) return;
    if (mPaused) {
      // Holds what follows the pausing frame: of five frames, a pause at index 1 keeps 2, 3 and 4.
      // The parse error is kept with them, as it came after them in the text.
      mHeld.assign(std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                   std::make_move_iterator(frames.end()));
      mHeldError = std::move(error);
      out.paused = true;
      return;
    }
  }
  // Reported only now, so the good frames ahead of the broken part have already taken effect.
  if (!error.empty()) Fail(error, nullptr, out);
}

bool StompConnection::OnFrame(const StompFrame& frame, const std::shared_ptr<StompSubscriber>& self,
                              Outcome& out) {
  const std::string& cmd = frame.command;
  const bool isConnect = cmd == "CONNECT" || cmd == "STOMP";
  if (!mConnected && !isConnect) {
    return Fail("expected CONNECT or STOMP as the first frame, got " + cmd, &frame, out);
  }

  if (isConnect) {
    if (mConnected) return Fail("already connected", &frame, out);
    const std::string* versions = frame.Header("accept-version");
    if (!versions) {
      return Fail("CONNECT has no accept-version header; this server speaks STOMP 1.2", &frame,
                  out);
    }
    if (!OffersVersion12(*versions)) {
      return Fail(
          "unsupported STOMP version '" + Printable(*versions) + "'; this server speaks 1.2",
          &frame, out);
    }
    // CONNECT names no destination, so the broker is asked with an empty one. A refusal comes
    // before mConnected is set.
    if (std::string refusal = mBroker.Refusal({}); !refusal.empty()) {
      return Fail(refusal, &frame, out);
    }
    mConnected = true;
    // No heart-beats either way: the game neither sends nor expects them.
    StompFrame connected{
        "CONNECTED",
        {{"version", "1.2"}, {"heart-beat", "0,0"}, {"server", "arcane-server/0.1"}},
        {}};
    out.replies.push_back(SerializeStompFrame(connected));
  } else if (cmd == "SUBSCRIBE") {
    const std::string* id = frame.Header("id");
    const std::string* destination = frame.Header("destination");
    if (!id || id->empty()) return Fail("SUBSCRIBE needs an id header", &frame, out);
    if (!destination || destination->empty()) {
      return Fail("SUBSCRIBE needs a destination header", &frame, out);
    }
    if (const std::string* ack = frame.Header("ack");
        ack && *ack != "auto" && *ack != "client" && *ack != "client-individual") {
      return Fail("SUBSCRIBE ack must be auto, client or client-individual", &frame, out);
    }
    if (mSubscriptions.contains(*id)) {
      return Fail("subscription id '" + Printable(*id) + "' is already in use", &frame, out);
    }
    // Tested before the insertion, so the count can reach the limit but not pass it.
    if (mSubscriptions.size() >= kMaxSubscriptionsPerConnection) {
      return Fail("more than " + std::to_string(kMaxSubscriptionsPerConnection) +
                      " subscriptions on one connection",
                  &frame, out);
    }
    if (std::string refusal = CheckDestination(*destination); !refusal.empty()) {
      return Fail(refusal, &frame, out);
    }
    if (std::string refusal = mBroker.Refusal(*destination); !refusal.empty()) {
      return Fail(refusal, &frame, out);
    }
    // Kept in the Subscription, so UNSUBSCRIBE releases exactly what was reserved. An id of 5
    // bytes and a destination of 20 cost 25 plus the fixed overhead.
    const size_t cost = id->size() + destination->size() + kSubscriptionOverhead;
    if (mSubscriptionBytes + cost > mMaxSubscriptionBytes) {
      return Fail("subscriptions on one connection would exceed " +
                      std::to_string(mMaxSubscriptionBytes) + " bytes",
                  &frame, out);
    }
    // The last check that can refuse. Keep it last: a failure after it would have to give the
    // reservation back.
    if (mBudget && !mBudget->TryReserve(cost)) {
      return Fail("the server is out of memory for subscriptions; try again later", &frame, out);
    }
    mSubscriptionBytes += cost;
    mSubscriptions.emplace(*id, Subscription{*destination, cost});
    mSelf = self.get();
    // False means "not confirmed yet", not refused. The subscription is already recorded, so a
    // Close during the pause still removes it.
    if (!mBroker.Subscribe(self, *destination, *id)) {
      // Its receipt waits for the broker's, and so does everything after it.
      mPaused = true;
      if (const std::string* receipt = frame.Header("receipt")) mPausedReceipt = *receipt;
      // Leaves before the common receipt code at the end, which would confirm the subscription too
      // early.
      return true;
    }
  } else if (cmd == "UNSUBSCRIBE") {
    const std::string* id = frame.Header("id");
    if (!id || id->empty()) return Fail("UNSUBSCRIBE needs an id header", &frame, out);
    const auto it = mSubscriptions.find(*id);
    if (it == mSubscriptions.end()) {
      return Fail("no subscription with id '" + Printable(*id) + "'", &frame, out);
    }
    // The broker and Release both read through `it`, so the entry is erased last.
    mBroker.Unsubscribe(self.get(), it->second.destination, *id);
    Release(it->second.cost);
    mSubscriptions.erase(it);
  } else if (cmd == "SEND") {
    const std::string* destination = frame.Header("destination");
    if (!destination || destination->empty()) {
      return Fail("SEND needs a destination header", &frame, out);
    }
    if (std::string refusal = CheckDestination(*destination); !refusal.empty()) {
      return Fail(refusal, &frame, out);
    }
    if (std::string refusal = mBroker.Refusal(*destination); !refusal.empty()) {
      return Fail(refusal, &frame, out);
    }
    if (frame.Header("transaction")) {
      return Fail("transactions are not supported", &frame, out);
    }
    mBroker.Publish(*destination, frame);
  } else if (cmd == "ACK" || cmd == "NACK") {
    // Every subscription behaves as ack:auto, so acknowledgements change nothing.
    if (!frame.Header("id")) return Fail(cmd + " needs an id header", &frame, out);
  } else if (cmd == "BEGIN" || cmd == "COMMIT" || cmd == "ABORT") {
    return Fail("transactions are not supported", &frame, out);
  } else if (cmd == "DISCONNECT") {
    if (const std::string* receipt = frame.Header("receipt"))
      out.replies.push_back(Receipt(*receipt));
    // Returns early so that the receipt above is not sent twice.
    out.close = true;
    Close();
    return true;
  }

  // Reached only by frames that succeeded, so a receipt confirms the work was done; failures quote
  // the id in their ERROR frame instead. CONNECT is answered by CONNECTED alone.
  if (const std::string* receipt = frame.Header("receipt"); receipt && !isConnect) {
    out.replies.push_back(Receipt(*receipt));
  }
  return true;
}

}  // namespace server
