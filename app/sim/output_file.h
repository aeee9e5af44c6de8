// An output file written under a temporary name beside its final one and renamed into place
// once complete, so the folder holds either the old file or the whole new one, never a part of
// it. Opening checks at once that the folder takes the file; every failure names the path and
// gives the system's reason ("No space left on device"). Not thread-safe.
#pragma once

#include <filesystem>
#include <string_view>

namespace sim {

class OutputFile {
 public:
  /// Opens the temporary file; throws std::runtime_error ("cannot write PATH: reason").
  explicit OutputFile(std::filesystem::path path);
  /// Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Appends `text`; throws std::runtime_error naming the path and the reason.
  void Write(std::string_view text);
  /// Puts what was written on disk and renames it to the final name; throws like Write.
  void Commit();

  const std::filesystem::path& path() const { return mPath; }

 private:
  [[noreturn]] void Fail(int error) const;

  std::filesystem::path mPath;
  std::filesystem::path mTemporary;
  int mFd = -1;
  bool mCommitted = false;
};

/// Writes `text` to `path` through an OutputFile.
void WriteWholeFile(const std::filesystem::path& path, std::string_view text);

}  // namespace sim
