// The profile survives being killed at any moment. A child process (this binary, running the
// writer below) opens the profile as the game does and saves without pause through the game's
// own save path: gold changes of "player" and spell purchases of "playerSpells", printing a line
// after each save returns. The parent kills it with SIGKILL at a random moment, then checks that
// the profile opens, passes SQLite's integrity check and holds every value whose save had
// returned (or the one save after it, which may have committed just before the kill). Then the
// next child continues from what the profile holds. ARCANE_CRASH_KILLS sets the count of kills
// (50 by default; scripts/profile_crash.sh runs the long form).
#include "engine/platform/json.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/sqlite_store.h"
#include "game/core/enums.h"
#include "game/shell/game_player.h"
#include "game/shell/general_utils.h"
#include "game/shell/profile_store.h"
#include "game/shell/services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/game/game_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using game::SpellType;

constexpr const char* kProfileEnv = "ARCANE_CRASH_PROFILE";
constexpr int kSpellTypes = 9;

// ---- the child: saves until killed ----------------------------------------------------------

void Announce(const std::string& line) {
  const std::string text = line + "\n";
  // One write per line, unbuffered: a line that is out was saved, and a pipe write this small is
  // never split.
  if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// Not run in a normal test run: the parent starts it in its own process.
TEST(ProfileCrashWriter, DISABLED_SavesUntilKilled) {
  const char* dir = std::getenv(kProfileEnv);
  ASSERT_NE(dir, nullptr);
  testing_support::GameWorld game;
  game::Settings settings = game.engine().App<game::Settings>();
  settings.profileDir = dir;
  game::ServiceOverrides keep;  // the test world's device and audio stay
  keep.sound = game::ServiceOverrides::Sound::None;
  keep.notificationPopUps = false;
  game::InstallServices(game.engine(), settings, std::move(keep));

  // Continue from what the profile holds, as the game's load would.
  game::GamePlayer player =
      game::ProfileStore::ReadJson<game::GamePlayer>("player").value_or(game::GamePlayer{});
  auto spells = game::ProfileStore::ReadJson<std::vector<SpellType>>("playerSpells")
                    .value_or(std::vector<SpellType>{});
  Announce("START gold=" + std::to_string(player.gold) +
           " spells=" + std::to_string(spells.size()));
  for (long n = 1;; ++n) {
    ++player.gold;
    game::GeneralUtils::UpdateStoredValue("player", player);
    Announce("SAVED gold=" + std::to_string(player.gold));
    if (n % 7 == 0) {
      // A purchase: the list grows by one (types cycle), and it costs gold.
      spells.push_back(static_cast<SpellType>(1 + spells.size() % kSpellTypes));
      game::GeneralUtils::UpdateStoredValue("playerSpells", spells);
      Announce("SAVED spells=" + std::to_string(spells.size()));
    }
  }
}

// ---- the parent -----------------------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout
};

Child StartWriter(const fs::path& profile) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=ProfileCrashWriter.*",
                                   "--gtest_also_run_disabled_tests"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kProfileEnv) + "=" + profile.string());
  std::vector<char*> cargs, cenv;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  Child c;
  const int rc = posix_spawn(&c.pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start the writer");
  }
  c.out = fds[0];
  return c;
}

// Reads what is there within `wait`, appending to `text`; false at the end of the stream.
bool ReadSome(int fd, std::string& text, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  text.append(buf, static_cast<size_t>(n));
  return true;
}

// The last "<name>=N" a SAVED or START line announced, or -1.
long LastAnnounced(const std::string& text, const std::string& name) {
  const std::string needle = " " + name + "=";
  long value = -1;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short was not announced
    value = std::stol(text.substr(at + needle.size(), end - at - needle.size()));
  }
  return value;
}

std::string IntegrityCheck(const fs::path& db) {
  sqlite3* h = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return result;
}

int KillCount() {
  const char* env = std::getenv("ARCANE_CRASH_KILLS");
  const int n = env ? std::atoi(env) : 50;
  return n > 0 && n <= 100000 ? n : 50;
}

TEST(ProfileCrash, KilledAtRandomMomentsLosesNothingSaved) {
  const fs::path dir = fs::temp_directory_path() / ("arcane-crash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 rng(std::random_device{}());
  // Mostly early kills (start-up and the first saves are where files are created), some later.
  std::uniform_int_distribution<int> delayUs(0, 40000);
  const int kills = KillCount();
  long savesSeen = 0;
  for (int k = 0; k < kills && !HasFailure(); ++k) {
    SCOPED_TRACE("kill " + std::to_string(k + 1));
    Child child = StartWriter(dir);
    std::string out;
    // Wait for its start (bounded), then let it save for a random while.
    const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find("START") == std::string::npos && std::chrono::steady_clock::now() < startBy &&
           ReadSome(child.out, out, std::chrono::milliseconds(50))) {
    }
    const bool started = out.find("START") != std::string::npos;
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs(rng));
    while (std::chrono::steady_clock::now() < killAt && ReadSome(child.out, out, {})) {
    }
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    while (ReadSome(child.out, out, std::chrono::milliseconds(100))) {
    }
    ::close(child.out);
    ASSERT_TRUE(started) << "the writer did not start: " << out;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << out;

    const fs::path db = dir / "profile.db";
    ASSERT_EQ(IntegrityCheck(db), "ok");
    const long gold = LastAnnounced(out, "gold");
    const long spells = LastAnnounced(out, "spells");
    for (size_t at = out.find("SAVED "); at != std::string::npos; at = out.find("SAVED ", at + 1)) {
      ++savesSeen;
    }
    engine::SqliteStore store(db);
    const auto player =
        engine::FromJsonText<game::GamePlayer>(store.GetString("player", "{}"), "player");
    const auto list = engine::FromJsonText<std::vector<SpellType>>(
        store.GetString("playerSpells", "[]"), "playerSpells");
    // What was announced is there; at most the one save after it got in before the kill.
    EXPECT_GE(player.gold, gold) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
    EXPECT_LE(player.gold, gold + 1);
    EXPECT_GE(static_cast<long>(list.size()), spells);
    EXPECT_LE(static_cast<long>(list.size()), spells + 1);
  }
  std::printf("profile crash test: %d kills, about %ld saves announced, profile intact\n", kills,
              savesSeen);
  fs::remove_all(dir);
}

}  // namespace
