/*
 * Checks how the profile folder is chosen from environment variables and how it is created on
 * disk. The choice is tested without touching the real environment: Env wraps a map as the lookup
 * that DefaultProfileFolder queries. Creation runs on real paths inside a TempFolder, including
 * paths that a plain file blocks. Both functions report failure by throwing ProfileFolderError.
 */
#include "engine/platform/profile_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "temp_folder.h"

namespace {

using engine::DefaultProfileFolder;
using engine::EnsureProfileFolder;
using engine::ProfileFolderError;
using testing_support::TempFolder;

// The map is captured by value, so the lookup stays valid after the argument is gone. An unset
// variable gives nullopt, which keeps it distinct from one set to an empty text.
engine::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ProfileFolder, DefaultFromTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* folder;  // nullptr: no folder can be found
  };
  // An absolute XDG_DATA_HOME wins over HOME. An empty or relative one is skipped, and HOME then
  // gets "/.local/share" added. A relative HOME is refused as well, which leaves no folder and
  // ends in an exception.
  const Case cases[] = {
      {"XdgDataHome", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ann"}}, "/data/arcane-arena"},
      {"HomeFallback", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/arcane-arena"},
      {"EmptyXdgIgnored",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}},
       "/home/ann/.local/share/arcane-arena"},
      {"RelativeXdgIgnored",
       {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/ann"}},
       "/home/ann/.local/share/arcane-arena"},
      {"Nothing", {}, nullptr},
      {"RelativeHome", {{"HOME", "ann"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder) {
      EXPECT_EQ(DefaultProfileFolder(Env(c.env)), std::filesystem::path(c.folder));
    } else {
      EXPECT_THROW(DefaultProfileFolder(Env(c.env)), ProfileFolderError);
    }
  }
}

TEST(ProfileFolder, CreatesMissingParentsAndLeavesNoProbe) {
  TempFolder temp;
  const auto folder = temp / "share" / "deep" / "arcane-arena";
  EXPECT_EQ(EnsureProfileFolder(folder), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Whatever is written to test the folder has to be gone again by the time the call returns.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(EnsureProfileFolder(folder), folder);  // an existing folder is fine
}

TEST(ProfileFolder, FailsNamingTheFolder) {
  struct Case {
    const char* name;
    // Puts an obstacle into the fresh folder and returns the path to try.
    std::function<std::filesystem::path(const TempFolder&)> prepare;
    const char* reason;
  };
  const Case cases[] = {
      {"ParentIsAFile",
       [](const TempFolder& t) {
         std::ofstream(t / "file") << "x";
         return t / "file" / "arcane-arena";
       },
       "cannot create it"},
      {"PathIsAFile",
       [](const TempFolder& t) {
         std::ofstream(t / "arcane-arena") << "x";
         return t / "arcane-arena";
       },
       "cannot create it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that the files of one case are removed before the next case
    // starts.
    TempFolder temp;
    const auto folder = c.prepare(temp);
    try {
      EnsureProfileFolder(folder);
      ADD_FAILURE() << "accepted " << folder;
    } catch (const ProfileFolderError& e) {
      const std::string message = e.what();
      // Compares just the start of the message, so further detail may follow the reason.
      EXPECT_TRUE(message.starts_with("profile folder \"" + folder.string() + "\": " + c.reason))
          << message;
    }
  }
}

}  // namespace
