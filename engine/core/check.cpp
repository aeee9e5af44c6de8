#include "engine/core/check.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace engine {

void FatalError(const char* message) {
  std::ostringstream id;
  id << std::this_thread::get_id();
  char name[32] = {};
#if defined(__GLIBC__)
  // Not every C library can name threads (the browser's cannot).
  pthread_getname_np(pthread_self(), name, sizeof(name));
#endif
  std::fprintf(stderr, "fatal: %s (thread %s \"%s\")\n", message, id.str().c_str(), name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine
