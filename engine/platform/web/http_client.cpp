// HTTP through the browser's fetch (emscripten_fetch). A request blocks its caller, which the
// browser allows only off its main thread: there one fails at once rather than freeze the page.
// The page's origin applies the browser's own rules (CORS, mixed content) on top of ours.
#include "engine/platform/http_client.h"

#include <emscripten/fetch.h>
#include <emscripten/threading.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <vector>

namespace engine {
namespace {

// Mirrors of the libcurl codes the callers may look at, so results read the same on both builds.
constexpr int kFailedInit = 2;
constexpr int kCouldNotConnect = 7;
constexpr int kTimedOut = 28;
constexpr int kBadArgument = 43;
constexpr int kAborted = 42;
constexpr int kTooLarge = 63;

bool IsHeaderSafe(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct FetchCloser {
  void operator()(emscripten_fetch_t* f) const { emscripten_fetch_close(f); }
};

}  // namespace

HttpClient::HttpClient(HttpSettings settings) : mSettings(settings) {}

HttpResult HttpClient::Perform(std::string_view method, std::string_view url,
                               const std::string_view* body, std::string_view contentType) const {
  HttpResult result;
  auto fail = [&](int code, std::string_view why) {
    result.curlCode = code;
    result.error = fmt::format("{} {}: {}", method, url, why);
    return result;
  };
  if (!IsHeaderSafe(contentType))
    return fail(kBadArgument, "the content type contains a line break");
  if (mSettings.cancel && mSettings.cancel->cancelled()) return fail(kAborted, "cancelled");
  if (emscripten_is_main_runtime_thread()) {
    return fail(kFailedInit, "a blocking request cannot run on the browser's main thread");
  }

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, std::string(method).c_str(), sizeof attr.requestMethod - 1);
  attr.attributes =
      EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
  attr.timeoutMSecs = static_cast<unsigned long>(mSettings.totalTimeout.count());
  const std::string type(contentType);
  std::vector<const char*> headers;
  if (body) {
    headers = {"Content-Type", type.c_str()};
    attr.requestData = body->data();
    attr.requestDataSize = body->size();
  }
  headers.push_back(nullptr);
  attr.requestHeaders = headers.data();
  const std::string urlText(url);
  std::unique_ptr<emscripten_fetch_t, FetchCloser> fetch(emscripten_fetch(&attr, urlText.c_str()));
  if (!fetch) return fail(kFailedInit, "the request cannot be made");
  result.status = fetch->status;
  if (mSettings.cancel && mSettings.cancel->cancelled()) return fail(kAborted, "cancelled");
  if (fetch->numBytes > mSettings.maxResponseBytes) {
    return fail(kTooLarge,
                fmt::format("the response body exceeds {} bytes (HttpSettings::maxResponseBytes)",
                            mSettings.maxResponseBytes));
  }
  if (fetch->data) result.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
  if (result.status == 0) {
    // The browser reports neither refused connections nor time-outs apart from each other.
    return fail(fetch->readyState == 4 ? kCouldNotConnect : kTimedOut,
                "no answer (the server cannot be reached, or timed out)");
  }
  if (result.status < 200 || result.status >= 300) {
    result.error = fmt::format("{} {}: the server answered HTTP {}", method, url, result.status);
  }
  return result;
}

}  // namespace engine
