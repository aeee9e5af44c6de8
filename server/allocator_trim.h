// Hands memory the allocator keeps free back to the system. Frames freed after a flood of slow
// readers leave the heap large and mostly free, and the allocator keeps those pages resident: the
// process would stay near its peak with its clients gone. Checked once a second on one io
// thread: when resident memory exceeds what the heap has in use by kTrimAfter more than it ever
// did at its least (code, stacks and mapped files are that rest), the free pages go back. A trim
// takes milliseconds on a large heap, so it runs only then, and again only once more was freed.
#pragma once

#include <cstddef>

namespace server {

/// The process's resident memory in bytes (0 when /proc cannot be read).
size_t ResidentBytes();

class AllocatorTrim {
 public:
  static constexpr size_t kTrimAfter = 8 << 20;
  static constexpr size_t kTrimAgain = 1 << 20;

  /// Trims when the resident memory the heap does not use is kTrimAfter or more above its least,
  /// and kTrimAgain above what the last trim left; true when it trimmed.
  bool Check();

 private:
  /// Resident bytes beyond what the heap has in use.
  static size_t Unused();
  size_t mFloor = 0;          // the least Unused() seen
  size_t mAfterLastTrim = 0;  // Unused() right after the last trim
  bool mFirst = true;
};

}  // namespace server
