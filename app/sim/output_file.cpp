/*
 * Writes text through POSIX calls in the order open, write, fsync, close, rename; the destructor
 * removes the temporary file if a step after the opening throws.
 */
#include "app/sim/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {

OutputFile::OutputFile(std::filesystem::path path) : mPath(std::move(path)) {
  // One name per process, so two batches writing into one folder do not share a temporary file.
  mTemporary = mPath;
  mTemporary += ".partial-" + std::to_string(::getpid());
  mFd = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (mFd < 0) Fail(errno);
}

OutputFile::~OutputFile() {
  if (mFd >= 0) ::close(mFd);
  if (!mCommitted) ::unlink(mTemporary.c_str());
}

void OutputFile::Fail(int error) const {
  throw std::runtime_error("cannot write " + mPath.string() + ": " + std::strerror(error));
}

void OutputFile::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(mFd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Commit() {
  // Flushed before the rename, so the final name does not point at data still waiting for the
  // disk.
  if (::fsync(mFd) != 0) Fail(errno);
  const int fd = mFd;
  // Cleared before close, so that if Fail throws, the destructor does not close the descriptor
  // again.
  mFd = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(mTemporary.c_str(), mPath.c_str()) != 0) Fail(errno);
  mCommitted = true;
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view text) {
  OutputFile file(path);
  file.Write(text);
  file.Commit();
}

}  // namespace sim
