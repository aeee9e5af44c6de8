// Local notifications: channels, notifications scheduled for a wall-clock time, cancel all.
// NotificationService is what the game calls; DesktopNotifications keeps its schedule in the
// key-value store (so it outlives the run) and shows each notification once its time has come: a
// console line, and a desktop pop-up through notify-send when a notification daemon is running.
// DesktopNotifications is main-thread only; pop-ups are sent from a background task.
#pragma once

#include "engine/core/engine.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class KeyValueStore;

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  /// 0 (none) to 5 (max); 3 is the default importance.
  int importance = 3;
};

struct Notification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  std::chrono::system_clock::time_point fireTime;
};

struct ScheduledNotification {
  int id = 0;
  std::string channelId;
  Notification notification;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  /// Registers (or updates) a channel; notifications are sent on a channel by its id.
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  /// Schedules `n` on `channelId` and returns its id. Throws std::invalid_argument naming the
  /// channel when it was never registered.
  virtual int SendNotification(const Notification& n, std::string_view channelId) = 0;
  /// Cancels every notification this application has scheduled and not yet shown.
  virtual void CancelAllNotifications() = 0;
  /// What is scheduled and not yet shown, in firing order.
  virtual std::vector<ScheduledNotification> Scheduled() const = 0;
};

class DesktopNotifications final : public NotificationService {
 public:
  /// The store key that holds the schedule.
  static constexpr std::string_view kStoreKey = "engine.notifications";

  /// Reads the schedule kept in `store` (a damaged one is reported and ignored). `now` gives the
  /// wall clock. `popUps` allows notify-send when a daemon runs (off in tests).
  DesktopNotifications(KeyValueStore& store,
                       std::function<std::chrono::system_clock::time_point()> now,
                       bool popUps = true);

  void RegisterChannel(const NotificationChannel& channel) override;
  int SendNotification(const Notification& n, std::string_view channelId) override;
  void CancelAllNotifications() override;
  std::vector<ScheduledNotification> Scheduled() const override;

  /// Shows every notification whose time has come and drops it from the schedule; returns how
  /// many. `tasks` runs the pop-ups (none are sent without it).
  int ShowDue(TaskPool* tasks = nullptr);

 private:
  void Save();
  void Load();

  KeyValueStore& mStore;
  std::function<std::chrono::system_clock::time_point()> mNow;
  bool mPopUps;
  std::map<std::string, NotificationChannel, std::less<>> mChannels;
  std::vector<ScheduledNotification> mScheduled;  // sorted by fire time, then id
  int mNextId = 1;
};

/// Shows due desktop notifications once a frame. Joins the frame as an engine system; does
/// nothing while the installed notification service is not a DesktopNotifications.
class NotificationPump final : public EngineSystem {
 public:
  explicit NotificationPump(Engine& engine) : mEngine(engine) {}
  void Animate(float dt) override;

 private:
  Engine& mEngine;
};

}  // namespace engine
