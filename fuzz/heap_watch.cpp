// Linked into every fuzzer. With FUZZ_HEAP_SECONDS=N set, prints the live heap and resident
// memory every N seconds. The live heap is what the program holds right now, without what ASan
// keeps for itself (freed blocks in quarantine, allocation stacks, shadow): resident memory
// alone cannot tell those apart, and ASan's part grows for reasons of its own over a long run,
// while memory the code under test keeps from one input to the next shows up in the live heap.
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct HeapWatch {
  HeapWatch() {
    const char* every = std::getenv("FUZZ_HEAP_SECONDS");
    const int seconds = every ? std::atoi(every) : 0;
    if (seconds <= 0) return;
    std::thread([seconds] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        long pages = 0, resident = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
          std::fclose(statm);
        }
        char line[96];
        const int n = std::snprintf(line, sizeof line, "heap: live %zu KB, resident %ld KB\n",
                                    __sanitizer_get_current_allocated_bytes() / 1024,
                                    resident * (::sysconf(_SC_PAGESIZE) / 1024));
        // One write, so the line never lands inside one of libFuzzer's.
        if (n > 0 && ::write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) return;
      }
    }).detach();
  }
};

const HeapWatch gHeapWatch;

}  // namespace
