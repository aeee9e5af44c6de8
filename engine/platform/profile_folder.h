// The profile folder: where a player's files live (the store, the device identifier). Resolves
// the default location from the environment and makes sure a folder exists and is writable
// before anything is saved there, failing with the path and the reason. Writes only inside the
// folder it is given.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// The profile folder cannot be found, created or written; the message names the path.
class ProfileFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The process environment.
std::optional<std::string> ProcessEnv(std::string_view name);

/// $XDG_DATA_HOME/arcane-arena, or $HOME/.local/share/arcane-arena when XDG_DATA_HOME is unset,
/// empty or relative (which the XDG rules say to ignore). Throws ProfileFolderError when neither
/// gives an absolute folder.
std::filesystem::path DefaultProfileFolder(const EnvLookup& env = ProcessEnv);

/// Creates `folder` and its parents when missing and checks that files can be created in it (by
/// writing and removing a probe file there). Returns the folder. Throws ProfileFolderError naming
/// the folder and the reason when it cannot be created or written.
std::filesystem::path EnsureProfileFolder(const std::filesystem::path& folder);

}  // namespace engine
