/*
 * Turns a GET or HEAD request's path into a file answer from one folder. Serve decodes the path,
 * drops empty and "." segments, resolves symlinks, and holds the result to the canonical root set
 * by the constructor. It then picks the plain file or its ".gz" sibling, builds the headers,
 * settles the validators and reads the body last, so a 304 costs no read. Descriptors belong to
 * OpenFile objects on the stack, so each return path closes them. Refusals travel as ready-made
 * error answers, and the free functions at the end parse and format header values without shared
 * state.
 */
#include "server/static_files.h"

#include "server/query.h"

#include <boost/beast/core/string.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace server {
namespace {

namespace fs = std::filesystem;

// Strips spaces and tabs only. The result is a view into the argument's characters, so it lives no
// longer than they do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// Calls `f` on each comma-separated, trimmed, non-empty item of a header value.
template <typename F>
void ForEachItem(std::string_view list, F&& f) {
  // For "gzip, br" the first pass yields "gzip" and leaves " br", the second yields "br". An empty
  // list calls `f` not at all.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = Trim(list.substr(0, comma));
    if (!item.empty()) f(item);
    // The last item has no comma after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// %XX escapes only ('+' is a plus in a path); nothing on a broken escape or a NUL.
std::optional<std::string> DecodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Both digits must lie inside the path. "%4" has size 2, so 0 + 2 >= 2 refuses it; "%41" has
      // size 3 and decodes to 4 * 16 + 1 = 65, an "A".
      if (i + 2 >= path.size()) return std::nullopt;
      const int hi = HexDigit(path[i + 1]);
      const int lo = HexDigit(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      // Skips the two digits, and the loop's own step skips the "%". The decoded character is not
      // looked at again, so "%252e" becomes "%2e" and not ".".
      i += 2;
    }
    // Tested after decoding, so it catches "%00" as well as a raw NUL. The system calls take C
    // strings and would cut the path short there.
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

// Owns one descriptor and closes it on destruction. Copying is deleted because two owners would
// close the same number twice.
struct OpenFile {
  int fd = -1;
  struct stat info {};
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

/// Opens a regular file for reading; false for anything else or on failure.
bool Open(const fs::path& path, OpenFile& file) {
  // Stored in `file` before any check, so the destructor closes it even when this function returns
  // false.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return false;
  // Asks the descriptor and not the path, so size and time describe the file actually opened, even
  // if the path is replaced meanwhile.
  return ::fstat(file.fd, &file.info) == 0 && S_ISREG(file.info.st_mode);
}

// Reads as many bytes as fstat reported, which keeps the body at the size named in the ETag. pread
// may return less than asked, hence the loop; an empty file succeeds without a read.
bool ReadAll(const OpenFile& file, std::string& out) {
  out.resize(static_cast<size_t>(file.info.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(file.fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    // A signal interrupted the call before it read anything, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file shrank under us
    done += static_cast<size_t>(n);
  }
  return true;
}

std::int64_t MtimeNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The quotes are part of the tag. A size of 255 and a time of 1 ns give "ff-1", or "ff-1-gz" for
// the packed form, so the two encodings never share a tag. The longest result is 38 characters,
// well within the buffer.
std::string ETag(const struct stat& info, bool gzip) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx-%llx%s\"", static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(MtimeNs(info)), gzip ? "-gz" : "");
  return text;
}

/// If-None-Match holds `etag` (or "*"); weak and strong forms compare alike, as for a GET.
bool NoneMatchHits(std::string_view header, std::string_view etag) {
  bool hit = false;
  ForEachItem(header, [&](std::string_view tag) {
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) hit = true;
  });
  return hit;
}

// Indexed by tm_wday, where Sunday is 0. HttpDate prints these through data(), which works because
// each view covers a whole string literal.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by tm_mon, where January is 0; ParseHttpDate searches the same table.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

HttpAnswer Refuse(http::status status, std::string reason) {
  return HttpAnswer::Error(status, std::move(reason));
}

}  // namespace

StaticFiles::StaticFiles(const fs::path& root) {
  std::error_code ec;
  // Serve compares canonical paths with this one, so the root must have its own symlinks resolved
  // too. The error code overloads keep a missing folder from throwing a filesystem_error, leaving
  // one exception type to callers.
  mRoot = fs::canonical(root, ec);
  if (ec || !fs::is_directory(mRoot, ec)) {
    throw std::runtime_error("web root " + root.string() + " is not a folder");
  }
}

HttpAnswer StaticFiles::Serve(const RequestHeader& header) const {
  const std::optional<std::string> decoded = DecodePath(SplitTarget(header.target()).first);
  if (!decoded) return Refuse(http::status::bad_request, "malformed path");

  // Segments are taken after decoding, so an escaped "/" or "." cannot hide a "..".
  fs::path relative;
  std::string_view rest = *decoded;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Refused outright, even where the path would stay inside, as in "a/../b".
    if (segment == "..") return Refuse(http::status::forbidden, "path leaves the web root");
    // "//a/./b" becomes "a/b". Skipping empty segments also keeps `relative` from starting with a
    // slash; joining an absolute path to mRoot would replace the root altogether.
    if (!segment.empty() && segment != ".") relative /= fs::path(std::string(segment));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }

  // Resolved through symlinks, then held to the root: a link may point anywhere.
  const auto resolve = [this](const fs::path& path, fs::path& real) -> std::optional<HttpAnswer> {
    std::error_code ec;
    real = fs::canonical(path, ec);
    if (ec) return Refuse(http::status::not_found, "no such file");
    // With a root of /srv/web, the file /srv/web2/a comes out as "../web2/a" and is refused, where
    // a plain prefix comparison would accept it. Only a whole first component of ".." counts, so a
    // file named "..a" passes.
    const fs::path inside = real.lexically_relative(mRoot);
    if (inside.empty() || *inside.begin() == "..") {
      return Refuse(http::status::forbidden, "path leaves the web root");
    }
    return std::nullopt;
  };
  fs::path real;
  if (auto refusal = resolve(mRoot / relative, real)) return std::move(*refusal);
  std::error_code ec;
  if (fs::is_directory(real, ec)) {
    // Resolved again because index.html may itself be a link out of the root. The joined path is a
    // temporary built before the call, so `real` can also be the output.
    if (auto refusal = resolve(real / "index.html", real)) return std::move(*refusal);
  }
  OpenFile plain;
  if (!Open(real, plain)) return Refuse(http::status::not_found, "no such file");

  // A ".gz" sibling older than its file is stale (a rebuild without recompression): skipped.
  OpenFile packed;
  fs::path packedReal;
  // resolve returns nothing on success, hence the "!". A sibling that is missing, outside the root
  // or older merely means the plain file is sent; it is no error.
  const bool hasPacked = !resolve(fs::path(real.string() + ".gz"), packedReal) &&
                         Open(packedReal, packed) && MtimeNs(packed.info) >= MtimeNs(plain.info);
  const auto acceptEncoding = header.find(http::field::accept_encoding);
  const bool gzip =
      hasPacked && acceptEncoding != header.end() && AcceptsGzip(acceptEncoding->value());
  // The ETag and the body come from `chosen`, while the media type and Last-Modified describe the
  // plain file in both cases.
  const OpenFile& chosen = gzip ? packed : plain;

  HttpAnswer answer;
  answer.contentType = std::string(MediaTypeFor(real.filename().string()));
  // Always revalidated: a rebuilt page is picked up at once, and a 304 costs almost nothing.
  answer.cacheControl = "no-cache";
  const std::string etag = ETag(chosen.info, gzip);
  answer.headers = {
      {"ETag", etag},
      {"Last-Modified",
       HttpDate(std::chrono::sys_seconds(std::chrono::seconds(plain.info.st_mtim.tv_sec)))},
      // Cross-origin isolation: without both, the browser gives the page no SharedArrayBuffer,
      // so no threads.
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Embedder-Policy", "require-corp"},
  };
  // Sent with the plain form too: a cache must learn that the answer depends on Accept-Encoding
  // whichever form it stored.
  if (hasPacked) answer.headers.emplace_back("Vary", "Accept-Encoding");
  if (gzip) answer.headers.emplace_back("Content-Encoding", "gzip");

  // If-None-Match decides when present; If-Modified-Since only without it.
  bool notModified = false;
  if (const auto inm = header.find(http::field::if_none_match); inm != header.end()) {
    notModified = NoneMatchHits(inm->value(), etag);
  } else if (const auto ims = header.find(http::field::if_modified_since); ims != header.end()) {
    const auto since = ParseHttpDate(ims->value());
    // HTTP dates carry whole seconds, so only tv_sec is compared. A date that does not parse
    // leaves notModified false and the full file is sent.
    notModified = since && plain.info.st_mtim.tv_sec <= since->time_since_epoch().count();
  }
  if (notModified) {
    answer.status = http::status::not_modified;
    return answer;
  }
  // On failure the prepared answer, with its ETag and partly filled body, is dropped for a plain
  // error.
  if (!ReadAll(chosen, answer.body)) {
    return Refuse(http::status::internal_server_error, "cannot read the file");
  }
  return answer;
}

std::string_view MediaTypeFor(std::string_view fileName) {
  struct Known {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Known kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".mp3", "audio/mpeg"},
      {".gz", "application/gzip"},
  };
  // Only the last dot counts: "app.js.map" is looked up as ".map". A name without a dot gets the
  // fallback type.
  const size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = fileName.substr(dot);
    for (const Known& k : kTypes) {
      if (boost::beast::iequals(extension, k.extension)) return k.type;
    }
  }
  return "application/octet-stream";
}

// Uses the fixed English names above and not strftime, whose names follow the locale. Time 0 gives
// "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(std::chrono::sys_seconds time) {
  const std::time_t t = static_cast<std::time_t>(time.time_since_epoch().count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[static_cast<size_t>(tm.tm_wday)].data(), tm.tm_mday,
                kMonths[static_cast<size_t>(tm.tm_mon)].data(), tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return text;
}

std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": fixed widths, 29 characters.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  // Gives -1 on anything but digits, signs and spaces included; the range checks below then refuse
  // the date.
  const auto number = [&](size_t at, size_t width) -> int {
    int v = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  int month = -1;
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (text.substr(8, 3) == kMonths[m]) month = static_cast<int>(m);
  }
  const int day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
            second = number(23, 2);
  if (month < 0 || day < 1 || day > 31 || year < 1970 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':') {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(month + 1),
                            std::chrono::day(day)};
  // Catches days the range check lets through, such as 30 February.
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

// An entry naming gzip outranks "*" wherever it stands: "gzip;q=0, *" is refused, since `named` is
// false and `star` is not consulted. With neither present, as in an empty value, the answer is no.
bool AcceptsGzip(std::string_view acceptEncoding) {
  std::optional<bool> named, star;
  ForEachItem(acceptEncoding, [&](std::string_view item) {
    const size_t semi = item.find(';');
    const std::string_view coding = Trim(item.substr(0, semi));
    bool accepted = true;
    if (semi != std::string_view::npos) {
      std::string_view params = Trim(item.substr(semi + 1));
      if (params.starts_with("q=") || params.starts_with("Q=")) {
        // "q=0", "q=0.0", "q=0.000": refused; any other weight accepts.
        const std::string_view q = params.substr(2);
        accepted = q.find_first_not_of("0.") != std::string_view::npos;
      }
    }
    if (boost::beast::iequals(coding, "gzip") || boost::beast::iequals(coding, "x-gzip")) {
      named = accepted;
    } else if (coding == "*") {
      star = accepted;
    }
  });
  return named.value_or(star.value_or(false));
}

}  // namespace server
