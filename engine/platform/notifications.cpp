/*
 * Keeps a schedule of notifications ordered by fire time and mirrors it in the key-value store as
 * one JSON text. The constructor loads and sorts the stored schedule, SendNotification inserts in
 * order, and ShowDue removes due entries from the front, which works only while that order holds.
 * Changes to the schedule are saved by rewriting the whole text. NotificationPump drives ShowDue
 * from its Animate call.
 */
#include "engine/platform/notifications.h"

#include "engine/core/console.h"
#include "engine/platform/json.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/pop_up.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace engine {
namespace {

using SysClock = std::chrono::system_clock;

std::int64_t ToMillis(SysClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// Found by argument lookup for the stored schedule.
void to_json(Json& j, const ScheduledNotification& s) {
  // The nested notification is flattened into one object. The names must match those in from_json,
  // where a member that is not found is skipped without an error.
  j = Json::object();
  j["id"] = s.id;
  j["channelId"] = s.channelId;
  j["title"] = s.notification.title;
  j["text"] = s.notification.text;
  j["smallIcon"] = s.notification.smallIcon;
  j["largeIcon"] = s.notification.largeIcon;
  j["fireTimeMs"] = ToMillis(s.notification.fireTime);
}

void from_json(const Json& j, ScheduledNotification& s) {
  ReadMember(j, "id", s.id);
  ReadMember(j, "channelId", s.channelId);
  ReadMember(j, "title", s.notification.title);
  ReadMember(j, "text", s.notification.text);
  ReadMember(j, "smallIcon", s.notification.smallIcon);
  ReadMember(j, "largeIcon", s.notification.largeIcon);
  // An absent time reads as 0, the clock's epoch, so such an entry sorts to the front and counts
  // as long overdue.
  std::int64_t ms = 0;
  ReadMember(j, "fireTimeMs", ms);
  s.notification.fireTime = SysClock::time_point(std::chrono::milliseconds(ms));
}

DesktopNotifications::DesktopNotifications(KeyValueStore& store,
                                           std::function<SysClock::time_point()> now, bool popUps)
    : mStore(store), mNow(std::move(now)), mPopUps(popUps) {
  Load();
}

void DesktopNotifications::Load() {
  if (!mStore.HasKey(kStoreKey)) return;
  try {
    mScheduled =
        FromJsonText<std::vector<ScheduledNotification>>(mStore.GetString(kStoreKey), kStoreKey);
  } catch (const JsonError& e) {
    Debug::LogError(
        fmt::format("Notifications: the stored schedule is unreadable and was left "
                    "as it is: {}",
                    e.what()));
    mScheduled.clear();
    return;
  }
  std::stable_sort(mScheduled.begin(), mScheduled.end(), [](const auto& a, const auto& b) {
    return a.notification.fireTime < b.notification.fireTime;
  });
  // New ids start above the largest pending one: stored ids 3 and 7 make the next at least 8.
  // Entries already shown or cancelled are not in the text and do not count.
  for (const auto& s : mScheduled) mNextId = std::max(mNextId, s.id + 1);
}

void DesktopNotifications::Save() { mStore.SetString(kStoreKey, ToJsonText(mScheduled)); }

void DesktopNotifications::RegisterChannel(const NotificationChannel& channel) {
  mChannels[channel.id] = channel;
}

int DesktopNotifications::SendNotification(const Notification& n, std::string_view channelId) {
  if (mChannels.find(channelId) == mChannels.end()) {
    throw std::invalid_argument(
        fmt::format("notification channel \"{}\" is not registered", channelId));
  }
  ScheduledNotification s{mNextId++, std::string(channelId), n};
  // upper_bound places the new entry after those with an equal time, so ties show in sending
  // order: a 20 added to 10, 20, 30 lands just before 30.
  auto at =
      std::upper_bound(mScheduled.begin(), mScheduled.end(), s, [](const auto& a, const auto& b) {
        return a.notification.fireTime < b.notification.fireTime;
      });
  mScheduled.insert(at, std::move(s));
  Save();
  return mNextId - 1;
}

void DesktopNotifications::CancelAllNotifications() {
  // A stored text that Load could not read leaves the list empty but the key present, so
  // cancelling still goes on to overwrite it with an empty list.
  if (mScheduled.empty() && !mStore.HasKey(kStoreKey)) return;
  mScheduled.clear();
  Save();
}

std::vector<ScheduledNotification> DesktopNotifications::Scheduled() const { return mScheduled; }

int DesktopNotifications::ShowDue(TaskPool* tasks) {
  if (mScheduled.empty()) return 0;
  // One clock reading serves the whole pass, so the loop has a fixed cut-off.
  const auto now = mNow();
  int shown = 0;
  while (!mScheduled.empty() && mScheduled.front().notification.fireTime <= now) {
    const ScheduledNotification s = std::move(mScheduled.front());
    mScheduled.erase(mScheduled.begin());
    ++shown;
    Debug::Log(fmt::format("Notification: {}: {}", s.notification.title, s.notification.text));
    if (mPopUps && tasks != nullptr) {
      // Title and text are copied into the task because s ends with this iteration.
      tasks->Run(
          [title = s.notification.title, text = s.notification.text] { ShowPopUp(title, text); });
    }
  }
  // One write covers the whole batch; without it the entries shown would be loaded and shown again
  // at the next start.
  if (shown > 0) Save();
  return shown;
}

void NotificationPump::Animate(float) {
  if (!mEngine.HasService<NotificationService>()) return;
  // Another NotificationService implementation gives null here and is left alone.
  auto* desktop = dynamic_cast<DesktopNotifications*>(&mEngine.Service<NotificationService>());
  if (desktop != nullptr) desktop->ShowDue(&mEngine.tasks());
}

}  // namespace engine
