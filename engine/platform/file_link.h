// Giving a written file its final name only when that name is free, atomically: of two writers
// racing for one name, exactly one wins and the other sees the winner's whole file.
#pragma once

#include <filesystem>

namespace engine {

/// Gives the file `from` the additional name `to` unless `to` exists; `from` stays as it is.
/// Returns 0, EEXIST when `to` is already there, or another errno value.
int LinkNewName(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace engine
