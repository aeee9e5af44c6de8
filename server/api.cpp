/*
 * Maps a request target to a fixed table of routes, then answers on the calling thread or hands a
 * write to the store. CheckHeader refuses what the header alone rules out, and Handle runs it
 * again first, so its later steps can rely on a matching path and method. The status page and the
 * high scores read the store directly. The other API routes build a record stamped with the
 * arrival time and pass it to SubmitWrite, whose callback turns the store's result into an HTTP
 * status. Static files, once set, take "/" and the paths outside the table.
 */
#include "server/api.h"

#include "server/log.h"
#include "server/query.h"
#include "server/records.h"
#include "server/static_files.h"
#include "server/status_page.h"

#include <cctype>
#include <chrono>
#include <string_view>

namespace server {
namespace {

enum class Route { Status, LogInfo, LogVelmor, HeartBeat, HighScore, UpdatePlayerName, Chat, None };

struct RouteInfo {
  std::string_view path;
  Route route;
  http::verb method;  // the one method the route serves (HEAD too where `head`)
  bool head;          // read-only routes also answer HEAD
};

// Paths match exactly and case-sensitively, so "/status/" is not "/status". A new route needs a
// row here and a case in Api::Handle, or it ends in that method's final 404.
constexpr RouteInfo kRoutes[] = {
    {"/", Route::Status, http::verb::get, true},
    {"/status", Route::Status, http::verb::get, true},
    {"/api/logInfo", Route::LogInfo, http::verb::post, false},
    {"/api/logVelmor", Route::LogVelmor, http::verb::get, false},
    {"/api/heartBeat", Route::HeartBeat, http::verb::get, false},
    {"/api/highScore", Route::HighScore, http::verb::get, true},
    {"/api/updatePlayerName", Route::UpdatePlayerName, http::verb::get, false},
    {"/chat", Route::Chat, http::verb::get, false},
};

// The pointer refers to the constant table and stays valid for the whole run; null means the path
// is not an API route.
const RouteInfo* FindRoute(std::string_view path) {
  for (const RouteInfo& r : kRoutes) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

HttpAnswer Json(std::string body) {
  HttpAnswer a;
  a.contentType = "application/json";
  a.body = std::move(body);
  return a;
}

// The media type without parameters, lower-cased: "Application/JSON; charset=utf-8" -> json.
std::string MediaType(std::string_view value) {
  // Without a ';', find gives npos and substr keeps the whole value.
  value = value.substr(0, value.find(';'));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  std::string out(value);
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // unsigned char step.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads the int64 query value `key`; on failure sets `error`.
std::optional<std::int64_t> RequireInt(const QueryResult& q, const char* key, std::string& error) {
  const std::string* v = q.Find(key);
  // A missing parameter and a malformed one get different messages; in both cases the result is
  // empty and `error` is set.
  if (!v) {
    error = std::string("missing query parameter '") + key + "'";
    return std::nullopt;
  }
  auto n = ParseInt64(*v);
  if (!n) error = std::string("query parameter '") + key + "' must be a 64-bit decimal integer";
  return n;
}

}  // namespace

HttpAnswer HttpAnswer::Error(http::status status, std::string reason) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(reason) + "\n";
  return a;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store, broker and counters are held by reference and must outlive the Api; the limits are
// copied, so later changes to the caller's object have no effect.
Api::Api(Store& store, Broker& broker, LiveCounters& counters, const Limits& limits,
         std::int64_t startedMs, bool durable)
    : mStore(store),
      mBroker(broker),
      mCounters(counters),
      mLimits(limits),
      mStartedMs(startedMs),
      mDurable(durable) {}

// An empty result means the request may go on. The order of the checks decides which refusal a
// client sees when several apply: length, form of the target, path, method, transfer coding, then
// content type.
std::optional<HttpAnswer> Api::CheckHeader(const RequestHeader& header) const {
  const std::string_view target = header.target();
  if (target.size() > mLimits.requestTarget) {
    return HttpAnswer::Error(
        http::status::uri_too_long,
        "request target is longer than " + std::to_string(mLimits.requestTarget) + " bytes");
  }
  if (target.empty() || target.front() != '/') {
    return HttpAnswer::Error(http::status::bad_request, "request target must start with '/'");
  }
  const auto [path, query] = SplitTarget(target);
  const RouteInfo* route = FindRoute(path);
  // With files set, "/" goes to them although the table lists it. An unknown path is not refused
  // here either, since only the file server can tell whether it exists.
  if (mFiles && (!route || path == "/")) {
    const http::verb method = header.method();
    if (method == http::verb::get || method == http::verb::head) return std::nullopt;
    HttpAnswer a =
        HttpAnswer::Error(http::status::method_not_allowed, "files accept GET and HEAD only");
    a.allow = "GET, HEAD";
    return a;
  }
  if (!route) return HttpAnswer::Error(http::status::not_found, "no such path");
  const http::verb method = header.method();
  // HEAD passes only on rows that allow it. A POST to /api/highScore gets a 405 with Allow "GET,
  // HEAD"; a HEAD of /api/heartBeat gets one with "GET".
  if (method != route->method && !(route->head && method == http::verb::head)) {
    HttpAnswer a = HttpAnswer::Error(http::status::method_not_allowed,
                                     Printable(path) + " accepts " +
                                         std::string(http::to_string(route->method)) +
                                         (route->head ? " and HEAD" : "") + " only");
    a.allow = std::string(http::to_string(route->method)) + (route->head ? ", HEAD" : "");
    return a;
  }
  // Beast decodes chunked framing only: a body under any other coding (gzip, ...) would be
  // taken as plain text.
  if (const auto te = header.find(http::field::transfer_encoding); te != header.end()) {
    std::string_view coding = te->value();
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
      coding.remove_prefix(1);
    }
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
      coding.remove_suffix(1);
    }
    // The whole trimmed value is compared, ignoring case: "Chunked" passes, while "gzip, chunked"
    // is answered with 501.
    if (!boost::beast::iequals(coding, "chunked")) {
      return HttpAnswer::Error(http::status::not_implemented,
                               "transfer coding '" + Printable(te->value()) +
                                   "' is not supported; send the body plain or chunked");
    }
  }
  if (route->route == Route::LogInfo) {
    const auto type = header.find(http::field::content_type);
    // A request without a content type is let through; its body still has to parse as a log record
    // in Handle.
    if (type != header.end() && MediaType(type->value()) != "application/json") {
      return HttpAnswer::Error(http::status::unsupported_media_type,
                               "content type must be application/json");
    }
  }
  // Reached by a GET of /chat that was not taken as a WebSocket upgrade. Other methods have
  // already been answered with 405.
  if (route->route == Route::Chat) {
    return HttpAnswer::Error(http::status::upgrade_required,
                             "/chat is a WebSocket endpoint: send an Upgrade: websocket request");
  }
  return std::nullopt;
}

void Api::Handle(const Request& request, std::int64_t arrivalMs,
                 std::function<void(HttpAnswer)> respond, std::shared_ptr<CompletionSink> sink) {
  // Repeats the header check, so a caller that skipped it gets the same refusals.
  if (auto refusal = CheckHeader(request.base())) {
    respond(std::move(*refusal));
    return;
  }
  const auto [path, rawQuery] = SplitTarget(request.target());
  // The same test as in CheckHeader. The two must stay alike, or a path could pass one and be
  // handled as the wrong kind in the other.
  if (mFiles && (path == "/" || !FindRoute(path))) {
    respond(mFiles->Serve(request.base()));
    return;
  }
  // The lookup cannot give null here: without files CheckHeader has refused unknown paths, and
  // with files the branch above has taken them.
  const RouteInfo& route = *FindRoute(path);
  QueryResult query = ParseQuery(rawQuery);
  if (!query.ok()) {
    respond(HttpAnswer::Error(http::status::bad_request, query.error));
    return;
  }
  std::string error;
  switch (route.route) {
    case Route::Status:
      respond(StatusPage(arrivalMs));
      return;
    case Route::HighScore:
      respond(HighScore());
      return;
    case Route::LogInfo: {
      LogInfoParse parsed = ParseLogInfo(request.body());
      // Without a record the parser's own error text becomes the 400 answer, and nothing is
      // submitted.
      if (!parsed.record) {
        respond(HttpAnswer::Error(http::status::bad_request, parsed.error));
        return;
      }
      SubmitWrite(LogInfoWrite{arrivalMs, std::move(*parsed.record)}, std::move(respond),
                  std::move(sink));
      return;
    }
    case Route::LogVelmor: {
      const std::string* data = query.Find("data");
      // Only a missing parameter is refused here; an empty `data` value is passed on to the store.
      if (!data) {
        respond(HttpAnswer::Error(http::status::bad_request, "missing query parameter 'data'"));
        return;
      }
      SubmitWrite(ConsoleLogWrite{arrivalMs, *data}, std::move(respond), std::move(sink));
      return;
    }
    case Route::HeartBeat: {
      const auto playerId = RequireInt(query, "playerId", error);
      // roomId is read only once playerId is valid, so `error` names the first parameter at fault
      // and is not overwritten by the second.
      const auto roomId = playerId ? RequireInt(query, "roomId", error) : std::nullopt;
      if (!playerId || !roomId) {
        respond(HttpAnswer::Error(http::status::bad_request, error));
        return;
      }
      SubmitWrite(HeartBeatWrite{arrivalMs, *playerId, *roomId}, std::move(respond),
                  std::move(sink));
      return;
    }
    case Route::UpdatePlayerName: {
      const auto playerId = RequireInt(query, "playerId", error);
      const std::string* name = query.Find("name");
      if (!playerId) {
        respond(HttpAnswer::Error(http::status::bad_request, error));
        return;
      }
      if (!name) {
        respond(HttpAnswer::Error(http::status::bad_request, "missing query parameter 'name'"));
        return;
      }
      SubmitWrite(NameWrite{arrivalMs, *playerId, *name}, std::move(respond), std::move(sink));
      return;
    }
    // CheckHeader has already answered /chat with 426 and no row uses None, so these cases only
    // complete the switch.
    case Route::Chat:
    case Route::None:
      break;
  }
  respond(HttpAnswer::Error(http::status::not_found, "no such path"));
}

// `respond` moves into the callback, so the caller must not use it afterwards. The answer is sent
// when the store reports the result, which may be after Handle has returned.
void Api::SubmitWrite(Write write, std::function<void(HttpAnswer)> respond,
                      std::shared_ptr<CompletionSink> sink) {
  mStore.Submit(
      std::move(write),
      [respond = std::move(respond)](const WriteResult& r) {
        // The store logs outages once and failed commits itself; each refused request is
        // logged as a client answer by the session.
        using Failure = WriteResult::Failure;
        // A stored record answers with its row id, for example {"id":42}. Invalid data is the
        // client's fault and gives 400; failures other than Invalid and OutcomeUnknown give 503,
        // as the record was not stored.
        if (r.ok) {
          respond(Json("{\"id\":" + std::to_string(r.rowId) + "}"));
        } else if (r.failure == Failure::Invalid) {
          respond(HttpAnswer::Error(http::status::bad_request, r.error));
        } else if (r.failure == Failure::OutcomeUnknown) {
          // Neither 200 nor 503 would be true: the record may have been stored.
          respond(HttpAnswer::Error(http::status::gateway_timeout,
                                    "outcome unknown: " + r.error + "; the record may be stored"));
        } else {
          respond(HttpAnswer::Error(http::status::service_unavailable, "not stored: " + r.error));
        }
      },
      std::move(sink));
}

// Both kinds of failure give the client the same 503; they differ only in whether a line is logged
// here.
HttpAnswer Api::HighScore() {
  try {
    return Json(HighScoreJson(mStore.HighScores(kHighScoreSize)));
  } catch (const StoreUnavailable&) {
    // The store logs an outage once.
    return HttpAnswer::Error(http::status::service_unavailable, "high scores unavailable");
  } catch (const StoreError& e) {
    LogError("high-score read failed: {}", e.what());
    return HttpAnswer::Error(http::status::service_unavailable, "high scores unavailable");
  }
}

// The counters are read one after another while sessions go on changing them, so the figures may
// differ slightly in time. If a store read throws, the whole page becomes a 503, even though the
// live counts were already gathered.
HttpAnswer Api::StatusPage(std::int64_t nowMs) {
  try {
    LiveStatus live;
    live.startedMs = mStartedMs;
    live.nowMs = nowMs;
    live.httpConnections = mCounters.httpConnections.load();
    live.wsConnections = mCounters.wsConnections.load();
    live.subscriptions = mBroker.SubscriptionCount();
    live.messagesPublished = mBroker.MessagesPublished();
    live.broker = mBroker.Describe();
    live.database = mStore.Describe();
    live.writer = mStore.Counters();
    live.durable = mDurable;
    HttpAnswer a;
    a.contentType = "text/html; charset=utf-8";
    a.body = RenderStatusPage(mStore.ReadStats(nowMs, kStatusHours),
                              mStore.HighScores(kHighScoreSize), live);
    return a;
  } catch (const StoreUnavailable&) {
    return HttpAnswer::Error(http::status::service_unavailable, "status unavailable");
  } catch (const StoreError& e) {
    LogError("status page read failed: {}", e.what());
    return HttpAnswer::Error(http::status::service_unavailable, "status unavailable");
  }
}

}  // namespace server
