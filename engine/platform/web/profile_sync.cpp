// The page copies the profile folder into IndexedDB (Module.syncProfile in the page's script).
#include "engine/platform/profile_sync.h"

#include <emscripten.h>

namespace engine {

void ProfileSynced() {
  // The file system and IndexedDB belong to the main thread; the copy must not be waited for.
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.syncProfile) Module.syncProfile();
  });
}

}  // namespace engine
