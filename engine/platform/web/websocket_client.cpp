// The WebSocket client over the browser's WebSocket (<emscripten/websocket.h>). The browser
// delivers its events on the main thread between frames; they are queued there and the handlers
// run on the client's own receive thread, as on the desktop. Connect and Close wait only when
// called off the main thread: there the browser cannot progress while we wait, so Connect fails
// and Close does not wait.
#include "engine/platform/websocket_client.h"

#include "engine/core/console.h"

#include <emscripten/em_asm.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>
#include <emscripten/websocket.h>
#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace engine {

namespace {

// Queued by OnOpen on the main thread and taken by Receive, which turns each event into one
// handler call.
struct Opened {};
struct Message {
  std::string text;
};
// Reported through onError. It does not end the receive loop, so a Closed event still has to
// follow.
struct Failed {
  std::string message;
};
// The last event that matters: Receive returns after handling the first one, and whatever is
// queued behind it is not read.
struct Closed {
  int code;
  std::string reason;
};
using Event = std::variant<Opened, Message, Failed, Closed>;

// Moves forward only. Connecting goes to Open or straight to Ended, and Open may skip Closing when
// the server drops the connection. Nothing leads back to Idle, which is why a client connects only
// once.
enum class State { Idle, Connecting, Open, Closing, Ended };

}  // namespace

// The browser callbacks get a raw pointer to this object, so the socket has to be deleted before
// the object goes away. The handlers, settings and URL are set in the constructor, before other
// threads exist, and are read without the lock.
struct WebSocketClient::Impl {
  WebSocketHandlers handlers;
  WebSocketSettings settings;
  std::string url;

  std::mutex mutex;  // guards everything below
  // Shared by Receive, which waits for events, and by Connect and Close, which wait for a state.
  // Wake-ups therefore use notify_all: notify_one could wake the wrong waiter.
  std::condition_variable changed;
  State state = State::Idle;
  std::deque<Event> events;
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  // Lets OnError wake Connect while the state is still Connecting.
  bool connectFailed = false;
  // Set by Receive once the last handler has returned; tells the destructor that the thread needs
  // no closing event.
  bool handlersDone = false;
  std::thread receiver;

  void Push(Event e) {
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
    }
    changed.notify_all();
  }

  void Receive() {
    for (;;) {
      Event e;
      {
        // The lock covers only taking the event. Handlers run without it, since they may call
        // Send, IsOpen or Close, which lock the same non-recursive mutex.
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !events.empty(); });
        e = std::move(events.front());
        events.pop_front();
      }
      // Worked out before the handlers run, so the thread still ends when onClose throws a
      // std::exception.
      const bool last = std::holds_alternative<Closed>(e);
      try {
        if (std::holds_alternative<Opened>(e)) {
          if (handlers.onOpen) handlers.onOpen();
        } else if (auto* m = std::get_if<Message>(&e)) {
          if (handlers.onMessage) handlers.onMessage(m->text);
        } else if (auto* f = std::get_if<Failed>(&e)) {
          if (handlers.onError) handlers.onError(f->message);
        } else if (auto* c = std::get_if<Closed>(&e)) {
          if (handlers.onClose) handlers.onClose(c->code, c->reason);
        }
      } catch (const std::exception& ex) {
        Debug::LogError(fmt::format("websocket {}: a handler threw: {}", url, ex.what()));
      }
      if (last) {
        std::lock_guard lock(mutex);
        handlersDone = true;
        changed.notify_all();
        return;
      }
    }
  }

  // Browser callbacks (main thread).
  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    auto* self = static_cast<Impl*>(user);
    {
      std::lock_guard lock(self->mutex);
      // An open that arrives after Connect has timed out finds Ended here and is ignored.
      if (self->state != State::Connecting) return EM_TRUE;
      self->state = State::Open;
      self->events.push_back(Opened{});
    }
    self->changed.notify_all();
    return EM_TRUE;
  }
  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (!e->isText) return EM_TRUE;
    // The count includes the terminating zero, hence the extra 1: with the default limit of
    // 1048576, a count of 1048577 still passes and 1048578 is refused.
    if (e->numBytes > self->settings.maxMessageBytes + 1) {
      self->Push(Failed{fmt::format("websocket {}: an incoming message exceeds {} bytes", self->url,
                                    self->settings.maxMessageBytes)});
      emscripten_websocket_close(e->socket, 1009, "message too big");
      return EM_TRUE;
    }
    // Text arrives with its terminating zero counted.
    std::string text(reinterpret_cast<const char*>(e->data), e->numBytes ? e->numBytes - 1 : 0);
    self->Push(Message{std::move(text)});
    return EM_TRUE;
  }
  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    auto* self = static_cast<Impl*>(user);
    {
      std::lock_guard lock(self->mutex);
      // Before the connection opened, the failure belongs to Connect, which throws, so no event is
      // queued. Afterwards it goes to onError, and the state stays as it is so that OnClose can
      // still queue its Closed.
      if (self->state == State::Connecting) {
        self->connectFailed = true;
      } else if (self->state == State::Open || self->state == State::Closing) {
        self->events.push_back(
            Failed{fmt::format("websocket {}: the connection failed", self->url)});
      }
    }
    self->changed.notify_all();
    return EM_TRUE;
  }
  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    auto* self = static_cast<Impl*>(user);
    {
      std::lock_guard lock(self->mutex);
      // In Ended nothing is queued, so a browser close that comes after Close has given up does
      // not add a second Closed.
      if (self->state == State::Connecting) {
        self->connectFailed = true;
      } else if (self->state == State::Open || self->state == State::Closing) {
        self->events.push_back(Closed{e->code, e->reason});
      }
      self->state = State::Ended;
    }
    self->changed.notify_all();
    return EM_TRUE;
  }

  void DeleteSocket() {
    EMSCRIPTEN_WEBSOCKET_T s = 0;
    {
      std::lock_guard lock(mutex);
      // Swapping in 0 means a second call finds nothing to delete. The delete itself happens
      // outside the lock, because callbacks on the main thread take the same mutex.
      s = std::exchange(socket, 0);
    }
    // Runs on the main thread, as the callbacks do, so none runs after it.
    if (s > 0) emscripten_websocket_delete(s);
  }
};

WebSocketClient::WebSocketClient(std::string_view url, WebSocketHandlers handlers,
                                 WebSocketSettings settings)
    : mUrl(url), mImpl(std::make_shared<Impl>()) {
  // Checks the lower-case scheme and refuses spaces and line breaks; the rest of the address is
  // not examined until Connect creates the socket.
  if (!(url.starts_with("ws://") || url.starts_with("wss://")) ||
      url.find_first_of(" \r\n") != std::string_view::npos) {
    throw WebSocketError(fmt::format("websocket {}: not a ws:// address", url));
  }
  mImpl->handlers = std::move(handlers);
  mImpl->settings = settings;
  mImpl->url = mUrl;
}

WebSocketClient::~WebSocketClient() {
  Close();
  mImpl->DeleteSocket();
  std::thread receiver;
  {
    std::lock_guard lock(mImpl->mutex);
    // A connection that never opened, or ended, has nothing left to report.
    if (!mImpl->handlersDone && mImpl->receiver.joinable()) {
      mImpl->events.push_back(Closed{1006, "client destroyed"});
    }
    // Moved out under the lock so that the join runs without it: Receive needs the mutex to take
    // its last events and set handlersDone.
    receiver = std::move(mImpl->receiver);
  }
  mImpl->changed.notify_all();
  if (receiver.joinable()) {
    if (receiver.get_id() == std::this_thread::get_id()) {
      receiver.detach();  // destroyed from a handler: the thread ends after it
    } else {
      receiver.join();
    }
  }
}

void WebSocketClient::Connect() {
  if (!emscripten_websocket_is_supported()) {
    throw WebSocketError(fmt::format("websocket {}: this runtime has no WebSocket", mUrl));
  }
  // Checked before the state changes, so a client refused here stays Idle and can still connect
  // from another thread.
  if (emscripten_is_main_runtime_thread()) {
    throw WebSocketError(fmt::format(
        "websocket {}: cannot wait for the connection on the browser's main thread", mUrl));
  }
  Impl& impl = *mImpl;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.state != State::Idle) {
      throw WebSocketError(fmt::format("websocket {}: a client connects only once", mUrl));
    }
    impl.state = State::Connecting;
  }
  EmscriptenWebSocketCreateAttributes attr;
  emscripten_websocket_init_create_attributes(&attr);
  attr.url = mUrl.c_str();
  // Send looks the socket up in the main thread's WS.sockets table, so it has to be created there.
  attr.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T s = emscripten_websocket_new(&attr);
  if (s <= 0) {
    std::lock_guard lock(impl.mutex);
    impl.state = State::Ended;
    throw WebSocketError(fmt::format("websocket {}: cannot be created", mUrl));
  }
  {
    // Stored before the callbacks are registered: once OnOpen sets Open, Send and BeginClose use
    // this handle.
    std::lock_guard lock(impl.mutex);
    impl.socket = s;
  }
  const pthread_t main = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;
  emscripten_websocket_set_onopen_callback_on_thread(s, &impl, &Impl::OnOpen, main);
  emscripten_websocket_set_onmessage_callback_on_thread(s, &impl, &Impl::OnMessage, main);
  emscripten_websocket_set_onerror_callback_on_thread(s, &impl, &Impl::OnError, main);
  emscripten_websocket_set_onclose_callback_on_thread(s, &impl, &Impl::OnClose, main);

  std::unique_lock lock(impl.mutex);
  // False only when connectTimeout runs out with none of the three outcomes reached; it picks the
  // error text below.
  const bool settled = impl.changed.wait_for(lock, impl.settings.connectTimeout, [&impl] {
    return impl.state == State::Open || impl.connectFailed || impl.state == State::Ended;
  });
  if (impl.state == State::Open) {
    // Started only for an open connection, so a failed connect runs no handler. Opened is already
    // queued by now, and the new thread gets to it once this function releases the lock.
    impl.receiver = std::thread([&impl] { impl.Receive(); });
    return;
  }
  // Set before the socket is deleted so that a late OnOpen is ignored. The lock must then be
  // released, as DeleteSocket takes it again.
  impl.state = State::Ended;
  lock.unlock();
  impl.DeleteSocket();
  throw WebSocketError(
      fmt::format("websocket {}: {}", mUrl,
                  settled ? "the connection was refused or failed" : "the connection timed out"));
}

void WebSocketClient::Send(std::string text) {
  std::lock_guard lock(mImpl->mutex);
  if (mImpl->state != State::Open) {
    throw WebSocketError(fmt::format("websocket {}: not open", mUrl));
  }
  // Proxied to the main thread in call order; the lock keeps the order across threads. The
  // library's own text send stops at the first zero byte, which ends every STOMP frame, so the
  // string is put together here, zeros and all.
  const int sent = MAIN_THREAD_EM_ASM_INT(
      {
        const socket = WS.sockets[$0];
        if (!socket) return -1;
        const parts = [];
        let start = $1;
        const end = $1 + $2;
        for (let i = start; i <= end; ++i) {
          // Each piece ends at a zero byte or at the end of the text, and the join puts the zeros
          // back. The 4 bytes "a", 0, "b", 0 give the pieces "a", "b" and "", which join to the
          // same 4 characters; the loop runs up to and including `end` to get that last piece.
          if (i == end || HEAPU8[i] == 0) {
            parts.push(UTF8ToString(start, i - start));
            start = i + 1;
          }
        }
        socket.send(parts.join(String.fromCharCode(0)));
        return 0;
      },
      mImpl->socket, text.data(), text.size());
  if (sent != 0) {
    throw WebSocketError(fmt::format("websocket {}: the message cannot be sent", mUrl));
  }
}

void WebSocketClient::BeginClose() {
  std::lock_guard lock(mImpl->mutex);
  // Only the first close of an open connection gets through. From Closing on, Send throws, while
  // incoming messages are still queued.
  if (mImpl->state != State::Open) return;
  mImpl->state = State::Closing;
  emscripten_websocket_close(mImpl->socket, 1000, "");
}

void WebSocketClient::Close() {
  BeginClose();
  if (emscripten_is_main_runtime_thread()) return;
  std::unique_lock lock(mImpl->mutex);
  // Also reached when an earlier BeginClose started the handshake; the wait then covers what
  // remains of it.
  if (mImpl->state != State::Closing) return;
  Impl& impl = *mImpl;
  if (!impl.changed.wait_for(lock, impl.settings.closeTimeout,
                             [&impl] { return impl.state == State::Ended; })) {
    // Ended keeps a late OnClose from queueing another Closed, so the one made here is what
    // onClose reports.
    impl.state = State::Ended;
    impl.events.push_back(Closed{1006, "no answer to the close"});
    impl.changed.notify_all();
  }
}

bool WebSocketClient::IsOpen() const {
  std::lock_guard lock(mImpl->mutex);
  return mImpl->state == State::Open;
}

}  // namespace engine
