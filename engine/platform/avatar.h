// Avatar colour slots: a character model's named colour slots ("Shirt", "Hair", ...), each holding
// a colour record of channels (colour and additive colour per channel). Setting a slot stages the
// record; applying copies the staged records to what the front end draws and marks the avatar
// changed so it rebuilds the model's texture. Main-thread only, like the scene.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ColorChannel {
  Color color = Color::White();
  Color additive = Color::Clear();
  friend bool operator==(const ColorChannel&, const ColorChannel&) = default;
};

/// One slot's colours, channel by channel (a slot's texture mixes up to three).
struct ColorRecord {
  std::vector<ColorChannel> channels;
  friend bool operator==(const ColorRecord&, const ColorRecord&) = default;
};

class Avatar : public Component {
 public:
  /// Stages `record` for the slot `slot`. With `rebuildTexture` it is applied at once, otherwise
  /// it waits for the next ApplyColors.
  void SetColor(std::string_view slot, ColorRecord record, bool rebuildTexture = false);
  /// Applies every staged record now and marks the avatar changed.
  void ApplyColors();

  /// The staged record of `slot`, or null when it was never set.
  const ColorRecord* StagedColor(std::string_view slot) const;
  /// What the model shows for `slot`, or null when nothing was applied to it yet.
  const ColorRecord* AppliedColor(std::string_view slot) const;
  /// Rises with every application; the front end rebuilds the texture when it sees a change.
  int changeCount() const { return mChangeCount; }

 private:
  std::map<std::string, ColorRecord, std::less<>> mStaged;
  std::map<std::string, ColorRecord, std::less<>> mApplied;
  int mChangeCount = 0;
};

}  // namespace engine
