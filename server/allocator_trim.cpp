#include "server/allocator_trim.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

namespace server {

size_t ResidentBytes() {
  // statm: total and resident size in pages, then more figures.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* end = nullptr;
  std::strtoull(text, &end, 10);
  const unsigned long long pages = std::strtoull(end, nullptr, 10);
  return static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

size_t AllocatorTrim::Unused() {
  const size_t resident = ResidentBytes();
  const struct mallinfo2 heap = mallinfo2();
  const size_t inUse = heap.uordblks + heap.hblkhd;  // allocated chunks, and mmapped blocks
  return resident > inUse ? resident - inUse : 0;
}

bool AllocatorTrim::Check() {
  const size_t unused = Unused();
  if (mFirst || unused < mFloor) mFloor = unused;
  mFirst = false;
  // A trim that left much behind (pages only partly free) is repeated only once more has been
  // freed since.
  if (unused < mFloor + kTrimAfter || unused < mAfterLastTrim + kTrimAgain) return false;
  malloc_trim(0);
  mAfterLastTrim = Unused();
  return true;
}

}  // namespace server
