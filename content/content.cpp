#include "content/content.h"

namespace content {

void RegisterAll(engine::Engine&) {}

}  // namespace content
