// A folder for one render test's screenshots: removed when the test passes, kept (and named on
// stderr) when it fails or ARCANE_KEEP_SCREENSHOTS is set, so a failed picture can be looked at.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace render_testing {

class ScreenshotDir {
 public:
  /// Makes /tmp/arcane-render-<tag>-<pid>.
  explicit ScreenshotDir(const std::string& tag)
      : mPath(std::filesystem::temp_directory_path() /
              ("arcane-render-" + tag + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(mPath);
  }
  ~ScreenshotDir() {
    if (::testing::Test::HasFailure() || std::getenv("ARCANE_KEEP_SCREENSHOTS")) {
      std::cerr << "screenshots kept in " << mPath << "\n";
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  ScreenshotDir(const ScreenshotDir&) = delete;
  ScreenshotDir& operator=(const ScreenshotDir&) = delete;

  const std::filesystem::path& path() const { return mPath; }
  std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

 private:
  std::filesystem::path mPath;
};

}  // namespace render_testing
