/*
 * Checks the desktop device: the id it keeps in a profile folder, the region name taken from a
 * locale, local time, the clock and vibration. The id tests work on a real temporary folder and
 * create a new device for each simulated run, so the id file is the only state passed between
 * runs. They cover a first start, a damaged file, several devices racing and a folder that does
 * not exist. The time tests change the TZ variable of the whole process and restore it when each
 * scope ends, so they must not overlap with other threads.
 */
#include "engine/platform/device.h"

#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_folder.h"

namespace {

using engine::DesktopDevice;
using engine::LocalDateTime;
using testing_support::TempFolder;

// Binary mode keeps line ends as they are on disk, so the trailing newline can be compared
// exactly. A missing file reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the next line runs. Existing content is replaced.
void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Exactly 32 characters, digits and lower-case a to f only; an upper-case id does not count.
bool IsHexId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class DeviceIdTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Built from the folder above, so the folder must stay declared first.
  std::filesystem::path idFile = folder / "device-id";
};

TEST_F(DeviceIdTest, GeneratedOnceAndKeptAcrossRuns) {
  // This device is gone at the end of the statement, so the next one can only learn the id from
  // the file.
  const std::string id = DesktopDevice(folder.path()).DeviceId();
  EXPECT_TRUE(IsHexId(id)) << id;
  EXPECT_EQ(ReadFile(idFile), id + "\n");
  DesktopDevice nextRun(folder.path());
  EXPECT_EQ(nextRun.DeviceId(), id);
  EXPECT_EQ(nextRun.DeviceId(), id);

  // A second profile gets a different id, which shows that the id belongs to the folder and is not
  // derived from the machine.
  TempFolder other;
  EXPECT_NE(DesktopDevice(other.path()).DeviceId(), id);
}

TEST_F(DeviceIdTest, DamagedFileIsReplacedWithAWarning) {
  // One empty file, one with plain text, one of the right length with wrong characters, and one a
  // character too short.
  const std::string damaged[] = {"", "not an id\n", std::string(32, 'Z'), std::string(31, 'a')};
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content);
    WriteFile(idFile, content);
    // A new capture for each round, so a warning from an earlier round cannot satisfy the check.
    engine::ConsoleCapture console;
    const std::string id = DesktopDevice(folder.path()).DeviceId();
    EXPECT_TRUE(IsHexId(id)) << id;
    EXPECT_EQ(ReadFile(idFile), id + "\n");
    EXPECT_TRUE(console.Contains("device id file \"" + idFile.string() +
                                 "\" is damaged; a new device id replaces it"));
    // A further device must read the replacement back, otherwise every start would make another
    // id.
    EXPECT_EQ(DesktopDevice(folder.path()).DeviceId(), id);
  }
}

TEST_F(DeviceIdTest, TwoStartingAtOnceAgreeOnOneId) {
  // Two game processes starting together on a new profile must not each keep their own id.
  constexpr int kDevices = 8;
  // All devices exist before the first thread starts, so the threads compete only in DeviceId().
  std::vector<std::unique_ptr<DesktopDevice>> devices;
  for (int i = 0; i < kDevices; ++i)
    devices.push_back(std::make_unique<DesktopDevice>(folder.path()));
  // Sized in advance so that each thread writes its own element and nothing reallocates; no lock
  // is needed.
  std::vector<std::string> ids(kDevices);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDevices; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { ids[i] = devices[i]->DeviceId(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(ReadFile(idFile), ids[0] + "\n");
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The interleaving the test above can only hope for: another process's id file appears between
// this one's read (nothing there) and its write. That file is a fresh id to adopt, not damage.
TEST_F(DeviceIdTest, AnIdFileAppearingAfterTheReadIsAdopted) {
  const std::string theirs(32, 'a');
  DesktopDevice device(folder.path());
  // The hook runs between the read and the write. Its stream closes before the hook returns, so
  // the device meets a complete file.
  device.afterIdRead = [&] { std::ofstream(idFile) << theirs << "\n"; };
  engine::ConsoleCapture console;
  EXPECT_EQ(device.DeviceId(), theirs);
  EXPECT_EQ(ReadFile(idFile), theirs + "\n");
  // An adopted id must not cause the damage warning.
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(DeviceIdTest, UnwritableFolderThrowsNamingTheFile) {
  // The folder is never created, so the id can be neither read nor stored.
  DesktopDevice device(folder / "missing");
  try {
    (void)device.DeviceId();
    FAIL() << "no error";
  } catch (const engine::DeviceError& e) {
    // The message must contain the path, so that a player or maintainer can tell which folder to
    // repair.
    EXPECT_NE(std::string(e.what()).find((folder / "missing").string()), std::string::npos)
        << e.what();
  }
}

TEST(DeviceRegion, EnglishCountryNameOrUnknown) {
  struct Case {
    const char* locale;
    const char* region;
  };
  const Case cases[] = {
      {"de_DE", "Germany"},       {"en_US", "United States"},
      {"fr_CA", "Canada"},        {"es_419", "Latin America"},
      {"en_US_POSIX", "Unknown"},  // what LANG=C gives: no one chose the US
      {"fr", "Unknown"},          {"", "Unknown"},
      {"en_QQ", "Unknown"},  // a code ICU has no name for
  };
  for (const auto& c : cases) EXPECT_EQ(engine::RegionNameOfLocale(c.locale), c.region) << c.locale;
}

// Sets TZ for one test; only done while no other thread is running.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied, because the pointer from getenv may not survive the setenv that
    // follows.
    if (const char* old = std::getenv("TZ")) mOld = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (mOld) {
      ::setenv("TZ", mOld->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, in which case the destructor removes the variable instead of
  // setting it to an empty text.
  std::optional<std::string> mOld;
};

TEST(DeviceClock, LocalTimeInTheProcessTimeZone) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  struct Case {
    const char* tz;
    std::int64_t epochMs;
    LocalDateTime local;
    const char* text;
  };
  // In TZ the sign is reversed: "IST-5:30" lies east of UTC, so 03:04 becomes 08:34 with an offset
  // of +330 minutes, and "EST5" falls back to the previous day. One millisecond before the epoch
  // must round down to second 59 with 999 ms, not give a negative part.
  const Case cases[] = {
      {"UTC0", 1704164645678, {2024, 1, 2, 3, 4, 5, 678, 0}, "2024-01-02 03:04:05"},
      {"IST-5:30", 1704164645678, {2024, 1, 2, 8, 34, 5, 678, 330}, "2024-01-02 08:34:05"},
      {"EST5", 1704164645678, {2024, 1, 1, 22, 4, 5, 678, -300}, "2024-01-01 22:04:05"},
      {"CET-1CEST,M3.5.0,M10.5.0/3",
       1719000000000,
       {2024, 6, 21, 22, 0, 0, 0, 120},
       "2024-06-21 22:00:00"},  // summer time
      {"UTC0", -1, {1969, 12, 31, 23, 59, 59, 999, 0}, "1969-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.epochMs));
    // The zone must be set before the conversion, which reads it from the process.
    ScopedTimeZone zone(c.tz);
    const auto t = system_clock::time_point(milliseconds(c.epochMs));
    const LocalDateTime local = engine::ToLocalDateTime(t);
    EXPECT_EQ(local, c.local);
    EXPECT_EQ(local.ToString(), c.text);
  }
}

TEST(DeviceClock, InjectedClockDrivesNowAndLocalNow) {
  ScopedTimeZone zone("UTC0");
  const auto fixed =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1704164645678));
  TempFolder folder;
  // The injected clock replaces the system one, so both Now and LocalNow can be compared with
  // exact values.
  DesktopDevice device(folder.path(), [fixed] { return fixed; });
  EXPECT_EQ(device.Now(), fixed);
  EXPECT_EQ(device.LocalNow().ToString(), "2024-01-02 03:04:05");
}

TEST(DeviceVibration, WritesAConsoleLine) {
  TempFolder folder;
  engine::ConsoleCapture console;
  DesktopDevice(folder.path()).Vibrate();
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"Vibrate"});
}

}  // namespace
