// The web root beside the API: media types, the gzip sibling, validators and 304s, the
// cross-origin isolation headers, and every way a path could leave the folder.
#include "server/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/server/server_test_support.h"

namespace fs = std::filesystem;
using server::StaticFiles;
namespace http = boost::beast::http;

namespace {

// The parent folders are made first because an output stream creates a file but never a folder.
// The stream is a temporary, so it is flushed and closed when the statement ends, and a later
// SetMtime or Serve sees the full contents.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Sets both the access and the modification time, with no nanoseconds, so a test can compare
// whole-second dates exactly. The ASSERT returns only from this helper: the calling SetUp goes on
// after a failure, though the test is marked as failed.
void SetMtime(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A web root with a page, a script, a wasm with a fresh .gz beside it, a stale .gz, a folder,
// a link inside and two links out; a secret file lies beside the root.
class WebRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "web";
    Write(root / "index.html", "<!doctype html>page");
    Write(root / "arcane-arena.js", "js");
    Write(root / "arcane-arena.wasm", "wasm-plain");
    Write(root / "arcane-arena.wasm.gz", "wasm-gzipped");
    Write(root / "old.js", "new text");
    Write(root / "old.js.gz", "old gzip");
    // A plus sign and a space in one name: the request for it writes the space as %20 and leaves
    // the plus alone, so a decoder that turned plus into a space, as form data does, would miss
    // the file.
    Write(root / "a+b c.txt", "plus");
    Write(root / "sub" / "index.html", "sub page");
    Write(dir.path() / "secret.txt", "secret");
    // Times are set after all the writes, since a later write would move them again. The wasm and
    // its .gz get the same second, which still counts as fresh; old.js is 100 seconds newer than
    // old.js.gz, which makes that sibling stale.
    SetMtime(root / "arcane-arena.wasm", 1700000000);
    SetMtime(root / "arcane-arena.wasm.gz", 1700000000);
    SetMtime(root / "old.js", 1700000100);
    SetMtime(root / "old.js.gz", 1700000000);
    fs::create_symlink(root / "arcane-arena.js", root / "inside.js");
    fs::create_symlink(dir.path() / "secret.txt", root / "out.txt");
    fs::create_directory_symlink(dir.path(), root / "up");
    // Comes last because the constructor throws when the folder does not exist.
    files.emplace(root);
  }

  // Calls Serve directly, with no socket or server thread between. Fields go in with set, which
  // replaces an earlier value of the same name, so a list of tags has to be passed as one
  // comma-separated string.
  server::HttpAnswer Get(const std::string& target,
                         std::vector<std::pair<http::field, std::string>> fields = {}) {
    server::RequestHeader h;
    h.method(http::verb::get);
    h.target(target);
    for (auto& [f, v] : fields) h.set(f, v);
    return files->Serve(h);
  }

  // Returns the first header whose name matches exactly, case included. An absent header gives
  // nullopt, which a test can tell from an empty value. Content type and cache control are members
  // of the answer of their own and are checked there.
  static std::optional<std::string> Field(const server::HttpAnswer& a, std::string_view name) {
    for (const auto& [k, v] : a.headers) {
      if (k == name) return v;
    }
    return std::nullopt;
  }

  // Declared before files, so it is destroyed after it: the folder object outlives the StaticFiles
  // that serves from it.
  server_test::TempDir dir;
  fs::path root;
  // Optional because the web root exists only once SetUp has written it, which is after the
  // fixture's members are constructed.
  std::optional<StaticFiles> files;
};

TEST_F(WebRoot, ServesFilesWithTheirMediaTypesAndTheIsolationHeaders) {
  // A folder answers with its index.html with or without the trailing slash, a query is ignored
  // when the file is looked up, and empty or single-dot segments drop out, so //sub/./index.html
  // is /sub/index.html.
  const struct {
    const char* target;
    http::status status;
    const char* body;
    const char* type;
  } kCases[] = {
      {"/", http::status::ok, "<!doctype html>page", "text/html; charset=utf-8"},
      {"/index.html?v=3", http::status::ok, "<!doctype html>page", "text/html; charset=utf-8"},
      {"/arcane-arena.js", http::status::ok, "js", "text/javascript; charset=utf-8"},
      {"/arcane-arena.wasm", http::status::ok, "wasm-plain", "application/wasm"},
      {"/sub/", http::status::ok, "sub page", "text/html; charset=utf-8"},
      {"/sub", http::status::ok, "sub page", "text/html; charset=utf-8"},
      {"//sub/./index.html", http::status::ok, "sub page", "text/html; charset=utf-8"},
      {"/a+b%20c.txt", http::status::ok, "plus", "text/plain; charset=utf-8"},
      {"/inside.js", http::status::ok, "js", "text/javascript; charset=utf-8"},
      {"/missing.js", http::status::not_found, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    const server::HttpAnswer a = Get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    // A null body marks a case where only the status counts, here the 404.
    if (c.body == nullptr) continue;
    EXPECT_EQ(a.body, c.body) << c.target;
    EXPECT_EQ(a.contentType, c.type) << c.target;
    EXPECT_EQ(Field(a, "Cross-Origin-Opener-Policy"), "same-origin") << c.target;
    EXPECT_EQ(Field(a, "Cross-Origin-Embedder-Policy"), "require-corp") << c.target;
    EXPECT_EQ(a.cacheControl, "no-cache") << c.target;
  }
}

TEST_F(WebRoot, PathsOutsideTheFolderAreRefused) {
  // Escapes must be decoded before the path is judged: /..%2fsecret.txt becomes /../secret.txt and
  // gets 403 like the plain form. A path that is well formed but leads out is forbidden; one that
  // cannot be decoded to a usable name, with a NUL, non-hex digits or a cut escape, is a bad
  // request.
  const struct {
    const char* target;
    http::status status;
  } kCases[] = {
      {"/../secret.txt", http::status::forbidden},
      {"/sub/../../secret.txt", http::status::forbidden},
      {"/%2e%2e/secret.txt", http::status::forbidden},
      {"/..%2fsecret.txt", http::status::forbidden},
      {"/sub%2F..%2F..%2Fsecret.txt", http::status::forbidden},
      {"/out.txt", http::status::forbidden},        // a symlink out
      {"/up/secret.txt", http::status::forbidden},  // through a linked folder
      {"/index.html%00.js", http::status::bad_request},
      {"/bad%zzescape", http::status::bad_request},
      {"/cut%2", http::status::bad_request},
  };
  for (const auto& c : kCases) {
    const server::HttpAnswer a = Get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    // The targets themselves contain this word, so the check also fails if an error body repeats
    // the requested path.
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << c.target;
  }
}

TEST_F(WebRoot, GzipSiblingGoesToClientsThatAcceptItUnlessStale) {
  // A coding named in the header overrides the star: "*, gzip;q=0.000" refuses gzip although the
  // star would allow it, while "br;q=1, *;q=0.5" allows it through the star. A weight of zero
  // means refused, however many decimals it is written with.
  const struct {
    const char* name;
    const char* target;
    const char* acceptEncoding;  // null: no header
    const char* body;
    bool gzip;
  } kCases[] = {
      {"Accepted", "/arcane-arena.wasm", "gzip, deflate, br", "wasm-gzipped", true},
      {"AcceptedByStar", "/arcane-arena.wasm", "br;q=1, *;q=0.5", "wasm-gzipped", true},
      {"NoHeader", "/arcane-arena.wasm", nullptr, "wasm-plain", false},
      {"RefusedByWeight", "/arcane-arena.wasm", "gzip;q=0, br", "wasm-plain", false},
      {"NamedOverStar", "/arcane-arena.wasm", "*, gzip;q=0.000", "wasm-plain", false},
      {"StaleSibling", "/old.js", "gzip", "new text", false},
      {"NoSibling", "/arcane-arena.js", "gzip", "js", false},
  };
  for (const auto& c : kCases) {
    std::vector<std::pair<http::field, std::string>> fields;
    if (c.acceptEncoding) fields.emplace_back(http::field::accept_encoding, c.acceptEncoding);
    const server::HttpAnswer a = Get(c.target, fields);
    EXPECT_EQ(a.body, c.body) << c.name;
    // Where gzip is false the expected value is nullopt, so the header must be missing altogether,
    // not just different.
    EXPECT_EQ(Field(a, "Content-Encoding"),
              c.gzip ? std::optional<std::string>("gzip") : std::nullopt)
        << c.name;
    // The type is the file's own, whichever body went out.
    if (std::string(c.target) == "/arcane-arena.wasm") {
      EXPECT_EQ(a.contentType, "application/wasm") << c.name;
      // Expected on the plain answers too: without it a shared cache could store one body and hand
      // it to a client that asked for the other.
      EXPECT_EQ(Field(a, "Vary"), "Accept-Encoding") << c.name;
    }
  }
}

TEST_F(WebRoot, ValidatorsAnswerNotModified) {
  // No Accept-Encoding is sent, so this is the tag of the plain body, the one the cases below are
  // compared with.
  const server::HttpAnswer first = Get("/arcane-arena.wasm");
  const std::optional<std::string> etag = Field(first, "ETag");
  ASSERT_TRUE(etag);
  // This is 1700000000, the modification time SetUp gave the file, as an HTTP date.
  EXPECT_EQ(Field(first, "Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  // The gzip body is another representation: another tag.
  EXPECT_NE(Field(Get("/arcane-arena.wasm", {{http::field::accept_encoding, "gzip"}}), "ETag"),
            etag);

  // If-None-Match compares weakly, so the W/ prefix in the list case does not prevent a match. A
  // date equal to the file's time means not modified; one second earlier, 22:13:19, means the file
  // is newer and is sent. A date that cannot be read is ignored.
  const struct {
    const char* name;
    std::vector<std::pair<http::field, std::string>> fields;
    http::status status;
  } kCases[] = {
      {"SameTag", {{http::field::if_none_match, *etag}}, http::status::not_modified},
      {"TagInAList",
       {{http::field::if_none_match, "\"x\", W/" + *etag}},
       http::status::not_modified},
      {"Star", {{http::field::if_none_match, "*"}}, http::status::not_modified},
      {"OtherTag", {{http::field::if_none_match, "\"other\""}}, http::status::ok},
      {"SinceThen",
       {{http::field::if_modified_since, "Tue, 14 Nov 2023 22:13:20 GMT"}},
       http::status::not_modified},
      {"SinceBefore",
       {{http::field::if_modified_since, "Tue, 14 Nov 2023 22:13:19 GMT"}},
       http::status::ok},
      {"UnreadableDate", {{http::field::if_modified_since, "yesterday"}}, http::status::ok},
      // A tag that does not match decides, whatever the date says.
      {"TagOverDate",
       {{http::field::if_none_match, "\"other\""},
        {http::field::if_modified_since, "Tue, 14 Nov 2023 22:13:20 GMT"}},
       http::status::ok},
  };
  for (const auto& c : kCases) {
    const server::HttpAnswer a = Get("/arcane-arena.wasm", c.fields);
    EXPECT_EQ(a.status, c.status) << c.name;
    // A 304 carries no body but repeats the tag, so the client knows which stored copy is still
    // good.
    if (a.status == http::status::not_modified) {
      EXPECT_TRUE(a.body.empty()) << c.name;
      EXPECT_EQ(Field(a, "ETag"), etag) << c.name;
    }
  }
}

TEST(WebRootDates, RoundTripAndRefuseOtherForms) {
  const auto t = server::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->time_since_epoch().count(), 784111777);
  EXPECT_EQ(server::HttpDate(*t), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Refused are the two older HTTP date forms, a day that February does not have, an hour past 23
  // and an empty string. The result is an empty optional, not an exception.
  for (const char* bad : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                          "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT", ""}) {
    EXPECT_FALSE(server::ParseHttpDate(bad)) << bad;
  }
}

TEST(WebRootFolder, AMissingFolderIsRefusedAtStart) {
  server_test::TempDir dir;
  // The temporary folder exists but nothing creates "nope" in it, so the constructor itself has to
  // notice.
  EXPECT_THROW(StaticFiles(dir.path() / "nope"), std::runtime_error);
}

}  // namespace
