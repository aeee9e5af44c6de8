/*
 * Keeps a time-ordered list of pending notifications in memory and writes the whole list to the
 * store as JSON after each change. The constructor loads it, SendNotification inserts into it, and
 * ShowDue takes due entries off the front. NotificationPump drives ShowDue from the frame, while
 * the pop-ups start child processes on a background task because those can block.
 */
#include "engine/platform/notifications.h"

#include "engine/core/console.h"
#include "engine/platform/json.h"
#include "engine/platform/key_value_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace engine {
namespace {

using SysClock = std::chrono::system_clock;

// Drops anything below a millisecond, so a reloaded fire time can be slightly earlier than the one
// scheduled.
std::int64_t ToMillis(SysClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Runs `argv` without a shell (nothing in it is interpreted), bounded to 2 s by timeout(1), and
// returns its exit status (-1 when it could not run) with its standard output in `out`.
int Run(std::vector<std::string> argv, std::string* out = nullptr) {
  argv.insert(argv.begin(), {"timeout", "2"});
  std::vector<char*> args;
  // These pointers refer to the strings inside argv, so argv must not change from here until the
  // spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (out != nullptr && pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    // The child performs these in order: stdout must become the pipe before the original
    // descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    // The parent has to drop its own write end, or read would never see end of file once the child
    // exits.
    close(pipeFds[1]);
    if (rc == 0) {
      char buf[512];
      ssize_t n;
      // Stops collecting once 4096 bytes are held; the last append can overshoot, so 4095 held
      // plus a full read of 512 gives at most 4607.
      while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 && out->size() < 4096) {
        out->append(buf, static_cast<std::size_t>(n));
      }
    }
    close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  // Reaps the child so it does not stay behind as a zombie; one ended by a signal reports -1
  // below.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A desktop notification daemon owns this name on the session bus.
bool DaemonRunning() {
  // Without a session bus address there is nobody to ask, so no process is started.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  std::string reply;
  const int rc = Run({"dbus-send", "--session", "--print-reply", "--reply-timeout=500",
                      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"},
                     &reply);
  return rc == 0 && reply.find("boolean true") != std::string::npos;
}

}  // namespace

// Found by argument lookup for the stored schedule.
void to_json(Json& j, const ScheduledNotification& s) {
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
  // A time left at 0 becomes the clock's epoch, which makes the entry due at the next ShowDue.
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
    // Only memory is emptied; the stored text stays until the next Save replaces it.
    mScheduled.clear();
    return;
  }
  // ShowDue and SendNotification both rely on this order. The stable sort keeps entries with equal
  // times in their stored order.
  std::stable_sort(mScheduled.begin(), mScheduled.end(), [](const auto& a, const auto& b) {
    return a.notification.fireTime < b.notification.fireTime;
  });
  // Moves past the highest loaded id so pending entries stay distinct: ids 3 and 7 make the next
  // one 8.
  for (const auto& s : mScheduled) mNextId = std::max(mNextId, s.id + 1);
}

void DesktopNotifications::Save() { mStore.SetString(kStoreKey, ToJsonText(mScheduled)); }

void DesktopNotifications::RegisterChannel(const NotificationChannel& channel) {
  mChannels[channel.id] = channel;
}

int DesktopNotifications::SendNotification(const Notification& n, std::string_view channelId) {
  // Channels are not stored, so each run must register them before sending; entries loaded from
  // the store skip this check.
  if (mChannels.find(channelId) == mChannels.end()) {
    throw std::invalid_argument(
        fmt::format("notification channel \"{}\" is not registered", channelId));
  }
  ScheduledNotification s{mNextId++, std::string(channelId), n};
  // upper_bound places a new entry after those with the same time: with times 10, 20, 20, 30, a
  // new 20 goes just before 30.
  auto at =
      std::upper_bound(mScheduled.begin(), mScheduled.end(), s, [](const auto& a, const auto& b) {
        return a.notification.fireTime < b.notification.fireTime;
      });
  mScheduled.insert(at, std::move(s));
  Save();
  return mNextId - 1;
}

void DesktopNotifications::CancelAllNotifications() {
  // The key test matters after a failed load: the list is empty then, yet the unreadable text
  // still has to be overwritten.
  if (mScheduled.empty() && !mStore.HasKey(kStoreKey)) return;
  mScheduled.clear();
  Save();
}

std::vector<ScheduledNotification> DesktopNotifications::Scheduled() const { return mScheduled; }

int DesktopNotifications::ShowDue(TaskPool* tasks) {
  if (mScheduled.empty()) return 0;
  const auto now = mNow();
  int shown = 0;
  // The clock is read once for the whole pass, and the sorted list lets the loop stop at the first
  // future entry.
  while (!mScheduled.empty() && mScheduled.front().notification.fireTime <= now) {
    const ScheduledNotification s = std::move(mScheduled.front());
    mScheduled.erase(mScheduled.begin());
    ++shown;
    Debug::Log(fmt::format("Notification: {}: {}", s.notification.title, s.notification.text));
    if (mPopUps && tasks != nullptr) {
      // Captures copies of the texts, since the task may run after s is gone.
      tasks->Run([title = s.notification.title, text = s.notification.text] {
        if (DaemonRunning()) Run({"notify-send", "--app-name=Arcane Arena", title, text});
      });
    }
  }
  // One write covers the whole pass; if the process dies before it, the entries already shown are
  // still stored and show again next run.
  if (shown > 0) Save();
  return shown;
}

void NotificationPump::Animate(float) {
  if (!mEngine.HasService<NotificationService>()) return;
  // The cast gives null for another kind of service, which is then left alone.
  auto* desktop = dynamic_cast<DesktopNotifications*>(&mEngine.Service<NotificationService>());
  if (desktop != nullptr) desktop->ShowDue(&mEngine.tasks());
}

}  // namespace engine
