// Serves one folder (the web build) at "/" beside the API: media types by extension, a ".gz"
// sibling to clients that accept gzip, ETag and Last-Modified with 304 answers, and the
// cross-origin isolation headers a threaded WebAssembly page needs. Paths are percent-decoded
// and resolved through symlinks; whatever lands outside the folder is refused. Stateless after
// construction: any io thread may call Serve.
#pragma once

#include "server/api.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class StaticFiles {
 public:
  /// Serves `root`; throws std::runtime_error when it is not a folder.
  explicit StaticFiles(const std::filesystem::path& root);

  /// The answer to a GET or HEAD: the file (a folder's "index.html"), 304 when the request's
  /// validators match it, 404 when there is no such file, 403 for a path that leaves the folder,
  /// 400 for a malformed one.
  HttpAnswer Serve(const RequestHeader& header) const;

  const std::filesystem::path& root() const { return mRoot; }

 private:
  std::filesystem::path mRoot;  // canonical
};

/// The Content-Type for a file name, by its extension; application/octet-stream when unknown.
std::string_view MediaTypeFor(std::string_view fileName);

/// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDate(std::chrono::sys_seconds time);
/// Parses an IMF-fixdate; nothing for any other form.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text);

/// Whether an Accept-Encoding value accepts gzip (by name or "*", with a q above 0).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace server
