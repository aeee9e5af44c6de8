// Schedules the energy notification through the platform's local-notification service: registers
// the channel, then one notification at the given time. Main-thread only.
#pragma once

#include "engine/core/component.h"

#include <chrono>
#include <string_view>

namespace game {

class AndroidNotificationHandler : public engine::Component {
 public:
  static constexpr std::string_view ChannelId = "notification_channel";

  /// Registers "notification_channel" and schedules "Energy Recharged!" at `dateTime`. The
  /// service's own failures reach the caller.
  void ScheduleNotification(std::chrono::system_clock::time_point dateTime);
};

}  // namespace game
