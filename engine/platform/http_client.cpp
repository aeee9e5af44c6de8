/*
 * Runs one blocking HTTP request on a libcurl easy handle and turns its outcome into an
 * HttpResult. Perform refuses unsafe or already cancelled requests before it creates the handle,
 * sets the options, then blocks while libcurl calls back into the helpers above it. WriteBody
 * gathers the body through a Sink that lives on Perform's stack, and the socket callbacks pass
 * each descriptor through HttpCancel, so another thread can shut it down. Failures come back as
 * text in the result.
 */
#include "engine/platform/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace engine {
namespace {

void GlobalInit() {
  // curl_global_init is not thread-safe on every build; once per process, never cleaned up
  // because requests may run until exit.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // The limit is inclusive: with a limit of 10 and 8 bytes held, a chunk of 2 is kept and a chunk
  // of 3 is refused whole. The flag lets Perform tell this stop from other write errors.
  if (sink->body->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

curl_socket_t OpenCancellable(void* user, curlsocktype, curl_sockaddr* address) {
  const int fd = static_cast<HttpCancel*>(user)->OpenSocket(address->family, address->socktype,
                                                            address->protocol);
  // After Cancel, OpenSocket gives -1, so a request that passed Perform's early check still cannot
  // connect.
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int CloseCancellable(void* user, curl_socket_t fd) {
  static_cast<HttpCancel*>(user)->CloseSocket(fd);
  return 0;
}

bool IsHeaderSafe(std::string_view value) {
  // The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the view
  // would end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

HttpClient::HttpClient(HttpSettings settings) : mSettings(settings) { GlobalInit(); }

HttpResult HttpClient::Perform(std::string_view method, std::string_view url,
                               const std::string_view* body, std::string_view contentType) const {
  HttpResult result;
  // Only the code and error are overwritten, so a status or partial body already received stays in
  // the returned result.
  auto fail = [&](int code, std::string_view why) {
    result.curlCode = code;
    result.error = fmt::format("{} {}: {}", method, url, why);
    return result;
  };
  if (!IsHeaderSafe(contentType)) {
    return fail(CURLE_BAD_FUNCTION_ARGUMENT, "the content type contains a line break");
  }
  if (mSettings.cancel && mSettings.cancel->cancelled()) {
    return fail(CURLE_ABORTED_BY_CALLBACK, "cancelled");
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail(CURLE_FAILED_INIT, "cannot create a libcurl handle");
  CURL* h = easy.get();

  // libcurl needs a NUL-terminated string, which a string_view does not promise.
  const std::string urlText(url);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Sink sink{&result.body, mSettings.maxResponseBytes};
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&](const std::string& line) {
    // Appending returns the head of the list, which is the same pointer once the list is
    // non-empty. Ownership is therefore released before reset, which would otherwise free the list
    // just extended. On failure null comes back and the old list stays owned.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      (void)headers.release();
      headers.reset(grown);
    }
    return grown != nullptr;
  };

  curl_easy_setopt(h, CURLOPT_URL, urlText.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Signals cannot be used for time-outs in a threaded program.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The game talks to its own server; an environment proxy must not intercept it.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(mSettings.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(mSettings.totalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "arcane-arena");
  if (mSettings.cancel) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenCancellable);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, mSettings.cancel);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CloseCancellable);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, mSettings.cancel);
  }
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets the body contain NUL bytes and need no terminator. libcurl does not
    // copy POSTFIELDS, so the caller's bytes must last until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // A null pointer would make curl read the body from stdin instead.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->empty() ? "" : body->data());
    // Without this curl waits up to a second for "100 Continue" before sending a larger body.
    if (!addHeader("Expect:") || !addHeader(fmt::format("Content-Type: {}", contentType))) {
      return fail(CURLE_OUT_OF_MEMORY, "out of memory");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }

  const CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  // Tested first because libcurl reports an overflow only as a general write error, which would
  // hide the limit from the reader.
  if (sink.overflow) {
    return fail(code,
                fmt::format("the response body exceeds {} bytes (HttpSettings::maxResponseBytes)",
                            mSettings.maxResponseBytes));
  }
  // A cut socket surfaces as some connection error, so the text is replaced while libcurl's code
  // is kept. A transfer that completed before the cancel still counts as completed.
  if (code != CURLE_OK && mSettings.cancel && mSettings.cancel->cancelled()) {
    return fail(code, "cancelled");
  }
  if (code != CURLE_OK) {
    const std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return fail(code, detail);
  }
  // A 404, or a 302 since redirects are not followed, sets the error but leaves curlCode at 0 and
  // the body readable.
  if (result.status < 200 || result.status >= 300) {
    result.error = fmt::format("{} {}: the server answered HTTP {}", method, url, result.status);
  }
  return result;
}

}  // namespace engine
