// The key-value store on disk: one SQLite file in the profile folder, in WAL mode with full
// synchronisation, so every set is one committed, durable transaction before it returns and a
// crash loses nothing that a set reported done. Opening checks the file and fails loudly (the path
// and SQLite's reason) when it is corrupt, not a database, or not writable. Thread-safe: one lock
// per store; several stores (or processes) may open the same file.
#pragma once

#include "engine/platform/key_value_store.h"

#include <filesystem>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStore final : public KeyValueStore {
 public:
  /// The store's file name inside a profile folder.
  static constexpr std::string_view kFileName = "profile.db";

  /// Opens the store at `file`, creating the file (not its folder) when missing. Throws
  /// StoreError naming `file` when it cannot be opened, is not a store, is damaged or read-only.
  explicit SqliteStore(std::filesystem::path file);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  /// Opens `<profileFolder>/profile.db`.
  static SqliteStore InFolder(const std::filesystem::path& profileFolder);

  const std::filesystem::path& Path() const { return mPath; }
  /// How durable a commit is on this connection: SQLite's synchronous level (2 = FULL).
  int synchronousLevel() const;

 protected:
  std::optional<Value> Read(std::string_view key) const override;
  void WriteString(std::string_view key, std::string_view value) override;
  void WriteInt(std::string_view key, int value) override;
  bool Erase(std::string_view key) override;

 private:
  void Close() noexcept;
  [[noreturn]] void Fail(std::string_view action, std::string_view key) const;
  template <class Bind>
  void Upsert(std::string_view key, Bind bindValue);

  std::filesystem::path mPath;
  mutable std::mutex mMutex;  // guards the connection and its statements
  sqlite3* mDb = nullptr;
  sqlite3_stmt* mSelect = nullptr;
  sqlite3_stmt* mUpsert = nullptr;
  sqlite3_stmt* mDelete = nullptr;
};

}  // namespace engine
