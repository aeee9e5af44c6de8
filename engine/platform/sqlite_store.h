// The key-value store on disk: one SQLite file in the profile folder, in WAL mode with
// synchronous=NORMAL: every set is one committed transaction before it returns, so a crash of
// the process (kill -9, the OS ending the app) loses nothing a set reported done, and the file
// never corrupts on power loss; a set costs no disk flush. The flushes run on the store's own
// thread and connection: on Flush (the game calls it when the scene changes or the window loses
// focus), every few hundred sets (which also keeps the WAL small) and when the store closes.
// Opening checks the file and fails loudly (the path and SQLite's reason) when it is corrupt, not
// a database, or not writable. A file removed while open (its profile folder deleted) is
// written again where it was, from what the open connection still reads, before the next set;
// when that cannot be done the set fails. Thread-safe: one lock per store; several stores (or
// processes) may open the same file.
#pragma once

#include "engine/platform/key_value_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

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
  /// How durable a commit is on this connection: SQLite's synchronous level (1 = NORMAL).
  int synchronousLevel() const;

  bool CopyValue(std::string_view from, std::string_view to) override;
  void Flush() override;
  /// Flush, then wait until every set before this call is on disk; false when `limit` passed
  /// first (the flush still completes in the background).
  bool FlushAndWait(std::chrono::milliseconds limit);

  /// Sets between two background flushes when nobody asks for one.
  static constexpr int kSetsPerFlush = 256;

 protected:
  std::optional<Value> Read(std::string_view key) const override;
  void WriteString(std::string_view key, std::string_view value) override;
  void WriteInt(std::string_view key, int value) override;
  bool Erase(std::string_view key) override;

 private:
  void Open();
  void Close() noexcept;
  /// Before a set (under mMutex): writes the file again when it was removed since it was opened;
  /// throws StoreError naming `key` when it cannot.
  void EnsureFileInPlace(std::string_view key);
  void FlushLoop();
  /// Puts the WAL's committed frames on disk and folds them into the database file.
  void FlushNow() noexcept;
  std::uint64_t RequestFlush();
  /// Counts a committed set; every kSetsPerFlush-th asks for a flush.
  void CountSet();
  [[noreturn]] void Fail(std::string_view action, std::string_view key) const;
  template <class Bind>
  void Upsert(std::string_view key, Bind bindValue);

  std::filesystem::path mPath;
  struct FileId {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
  };
  FileId mFile;               // the file opened, to tell when it is gone
  mutable std::mutex mMutex;  // guards the connection and its statements
  sqlite3* mDb = nullptr;
  sqlite3_stmt* mSelect = nullptr;
  sqlite3_stmt* mUpsert = nullptr;
  sqlite3_stmt* mDelete = nullptr;
  sqlite3_stmt* mCopy = nullptr;

  std::atomic<int> mSetsSinceFlush{0};
  sqlite3* mFlushDb = nullptr;  // the flusher thread's own connection
  std::mutex mFlushMutex;       // guards the four below
  std::condition_variable mFlushWake;
  std::uint64_t mFlushRequested = 0;  // generations: asked for and done
  std::uint64_t mFlushDone = 0;
  bool mStopping = false;
  std::thread mFlusher;
};

}  // namespace engine
