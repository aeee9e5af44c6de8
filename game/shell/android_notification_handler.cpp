/*
 * Describes the channel to the notification service, then hands it one notification with fixed
 * texts that fires at the given time. Earlier notifications are left alone here; the caller
 * cancels them first.
 */
#include "game/shell/android_notification_handler.h"

#include "engine/core/engine.h"
#include "engine/platform/notifications.h"

namespace game {

void AndroidNotificationHandler::ScheduleNotification(
    std::chrono::system_clock::time_point dateTime) {
  auto& service = object().engine().Service<engine::NotificationService>();
  engine::NotificationChannel channel;
  channel.id = std::string(ChannelId);
  channel.name = "Notification Channel";
  channel.description = "Some random description";
  channel.importance = 3;
  // Registered before the send, which names the channel by the same id.
  service.RegisterChannel(channel);

  engine::Notification n;
  n.title = "Energy Recharged!";
  n.text = "Your energy has recharged, come back to play again!";
  n.smallIcon = "default";
  n.largeIcon = "default";
  n.fireTime = dateTime;
  service.SendNotification(n, ChannelId);
}

}  // namespace game
