#include "engine/platform/profile_sync.h"

namespace engine {

void ProfileSynced() {}

}  // namespace engine
