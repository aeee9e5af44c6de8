// A font resource: what a Text's `font` names. Registered by content under a resource path
// (Resources::AddAsset<FontAsset>), so code can ask whether a named font exists before using it.
#pragma once

#include <string>

namespace engine {

struct FontAsset {
  /// The name a Text carries in `font`; the front end falls back to its default font when it
  /// has no face of that name.
  std::string name;
};

}  // namespace engine
