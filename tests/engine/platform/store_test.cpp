/*
 * Runs one table of writes and expected reads against both the in-memory and the SQLite store,
 * through their shared KeyValueStore interface. The SQLite runs read twice, before and after
 * reopening the file, to show that the data is on disk. Further tests cover what is particular to
 * SQLite: several connections and threads, flushing the WAL, values of foreign types and files
 * that cannot be opened. For these, RawValue and InsertRaw go around the store and use the sqlite3
 * API on the same file. Each fixture owns a TempFolder, so tests share no database.
 */
#include "engine/platform/memory_store.h"
#include "engine/platform/sqlite_store.h"

#include <climits>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "temp_folder.h"

namespace {

using engine::KeyValueStore;
using engine::MemoryStore;
using engine::SqliteStore;
using engine::StoreError;
using testing_support::TempFolder;

// Defaults that no case writes, so getting one back shows that the read found no value of the
// asked type.
constexpr const char* kStringDefault = "<default>";
constexpr int kIntDefault = -7;

// One scenario: `write` acts on an empty store, and the three expectations describe key "k"
// afterwards. A value is readable through the getter of its own type, while the other getter gives
// its default. After SetInt("k", 42), GetInt gives 42, GetString gives "<default>" and HasKey is
// true.
struct StoreCase {
  const char* name;
  std::function<void(KeyValueStore&)> write;  // what happens to key "k"
  std::string expectString;                   // GetString("k", kStringDefault)
  int expectInt;                              // GetInt("k", kIntDefault)
  bool expectHas;
};

const StoreCase kStoreCases[] = {
    {"Missing", [](KeyValueStore&) {}, kStringDefault, kIntDefault, false},
    {"String", [](KeyValueStore& s) { s.SetString("k", "hello"); }, "hello", kIntDefault, true},
    {"Int", [](KeyValueStore& s) { s.SetInt("k", 42); }, kStringDefault, 42, true},
    {"IntLimits",
     [](KeyValueStore& s) {
       // The smallest int goes to another key merely to show that it is accepted; the reads check
       // INT_MAX under "k".
       s.SetInt("other", INT_MIN);
       s.SetInt("k", INT_MAX);
     },
     kStringDefault, INT_MAX, true},
    {"EmptyStringIsPresent", [](KeyValueStore& s) { s.SetString("k", ""); }, "", kIntDefault, true},
    // A number-looking text must come back as text, not be converted by the database.
    {"NumericTextStaysText", [](KeyValueStore& s) { s.SetString("k", "12"); }, "12", kIntDefault,
     true},
    {"JsonText", [](KeyValueStore& s) { s.SetString("k", R"({"LAVA":[1,2]})"); },
     R"({"LAVA":[1,2]})", kIntDefault, true},
    {"Utf8AndNulBytes", [](KeyValueStore& s) { s.SetString("k", std::string("Zo\xc3\xab\0!", 6)); },
     std::string("Zo\xc3\xab\0!", 6), kIntDefault, true},
    {"OverwriteString",
     [](KeyValueStore& s) {
       s.SetString("k", "old");
       s.SetString("k", "new");
     },
     "new", kIntDefault, true},
    {"LastTypeWinsInt",
     [](KeyValueStore& s) {
       // A key holds one value whatever its type, so the later integer replaces the text and
       // GetString falls back to its default.
       s.SetString("k", "text");
       s.SetInt("k", 3);
     },
     kStringDefault, 3, true},
    {"LastTypeWinsString",
     [](KeyValueStore& s) {
       s.SetInt("k", 3);
       s.SetString("k", "text");
     },
     "text", kIntDefault, true},
    {"Deleted",
     [](KeyValueStore& s) {
       s.SetInt("k", 1);
       EXPECT_TRUE(s.DeleteKey("k"));
       // The second delete finds nothing and reports that by returning false.
       EXPECT_FALSE(s.DeleteKey("k"));
     },
     kStringDefault, kIntDefault, false},
    {"OtherKeysUntouched",
     [](KeyValueStore& s) {
       s.SetInt("k", 5);
       s.SetString("k2", "x");
       s.DeleteKey("k2");
     },
     kStringDefault, 5, true},
};

enum class Kind { Memory, Sqlite };

struct StoreParam {
  Kind kind;
  StoreCase c;
};

// Pairs the two store kinds with the 13 cases, giving 26 parameters. A new row in kStoreCases is
// therefore tested on both stores without further work.
std::vector<StoreParam> AllParams() {
  std::vector<StoreParam> out;
  for (Kind kind : {Kind::Memory, Kind::Sqlite}) {
    for (const auto& c : kStoreCases) out.push_back({kind, c});
  }
  return out;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const StoreParam& p, std::ostream* os) { *os << p.c.name; }

// Takes the store as const, so the checks go through read calls alone. `when` tells in a failure
// whether the read before or after the reopen went wrong.
void ExpectReads(const KeyValueStore& store, const StoreCase& c, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(store.GetString("k", kStringDefault), c.expectString);
  EXPECT_EQ(store.GetInt("k", kIntDefault), c.expectInt);
  EXPECT_EQ(store.HasKey("k"), c.expectHas);
}

class StoreRoundTrip : public ::testing::TestWithParam<StoreParam> {
 protected:
  TempFolder folder;
};

TEST_P(StoreRoundTrip, ReadsBackWhatWasWritten) {
  const auto& [kind, c] = GetParam();
  if (kind == Kind::Memory) {
    MemoryStore store;
    c.write(store);
    ExpectReads(store, c, "memory");
    // A memory store has no file to reopen, so its run ends here.
    return;
  }
  const auto file = folder / "profile.db";
  {
    // The inner scope destroys this store before the file is opened again, so the second read
    // cannot be served from its memory.
    SqliteStore store(file);
    c.write(store);
    ExpectReads(store, c, "before reopen");
  }
  SqliteStore reopened(file);
  ExpectReads(reopened, c, "after reopen");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRoundTrip, ::testing::ValuesIn(AllParams()),
                         [](const auto& info) {
                           // Builds names such as "Sqlite_IntLimits". GoogleTest requires them to
                           // be unique and made of letters, digits and underscores, so a case name
                           // must not contain spaces or dashes.
                           return std::string(info.param.kind == Kind::Memory ? "Memory"
                                                                              : "Sqlite") +
                                  "_" + info.param.c.name;
                         });

class SqliteStoreTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Initialized from `folder`, which must therefore stay declared above it: members are
  // initialized in declaration order.
  std::filesystem::path file = folder / "profile.db";
};

TEST_F(SqliteStoreTest, EverySetIsVisibleToAnotherConnectionAtOnce) {
  // A second connection (another process, or the game after a crash) sees each set without the
  // first store closing: nothing waits in an open transaction.
  SqliteStore writer(file);
  SqliteStore reader(file);
  writer.SetString("playerSpells", "[1,2]");
  EXPECT_EQ(reader.GetString("playerSpells"), "[1,2]");
  writer.SetInt("Energy", 90);
  EXPECT_EQ(reader.GetInt("Energy"), 90);
  // Now the other way round: both connections may write, and neither may answer from a stale copy
  // of its own.
  reader.SetInt("Energy", 80);
  EXPECT_EQ(writer.GetInt("Energy"), 80);
}

// A set is committed to the WAL when it returns (NORMAL): a crash of the process cannot undo it,
// and the disk flush a power cut needs runs on the store's own thread instead of in the set
// (FULL would make every save wait for the disk; OFF would risk corruption on power loss).
TEST_F(SqliteStoreTest, CommitsRunAtNormalDurability) {
  SqliteStore store(file);
  // SQLite numbers the levels 0 for OFF, 1 for NORMAL and 2 for FULL.
  EXPECT_EQ(store.synchronousLevel(), 1);
}

TEST_F(SqliteStoreTest, InFolderUsesTheProfileDatabaseFile) {
  { SqliteStore::InFolder(folder.path()).SetInt("x", 1); }
  EXPECT_TRUE(std::filesystem::exists(folder / "profile.db"));
  EXPECT_EQ(SqliteStore(folder / "profile.db").GetInt("x"), 1);
}

// Four threads share one store object and write 20 distinct keys each, 80 in total. The check uses
// a new connection, so it sees what reached the file and not what the first store remembers.
TEST_F(SqliteStoreTest, ConcurrentWritersLoseNothing) {
  SqliteStore store(file);
  constexpr int kThreads = 4;
  constexpr int kWrites = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Key and value both encode the writer: thread 3, write 19 stores 3019 under "t3-19". A
        // value that landed under the wrong key is noticed too.
        store.SetInt("t" + std::to_string(t) + "-" + std::to_string(i), t * 1000 + i);
      }
    });
  }
  for (auto& t : threads) t.join();
  SqliteStore reopened(file);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      // The default of -1 is outside the written range, so a lost key cannot pass as a stored
      // value.
      EXPECT_EQ(reopened.GetInt("t" + std::to_string(t) + "-" + std::to_string(i), -1),
                t * 1000 + i);
    }
  }
}

// What the file holds under `key`, as SQLite shows it: type and literal ("real 1.5").
std::string RawValue(const std::filesystem::path& file, const std::string& key) {
  // Stays "absent" when the file cannot be opened or the key has no row. The connection is
  // read-only, so looking cannot change what is being checked.
  sqlite3* db = nullptr;
  std::string out = "absent";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT typeof(value) || ' ' || quote(value) FROM kv WHERE key = ?1", -1,
                       &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      // Copied into the string here because SQLite frees the column text when the statement is
      // finalized.
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // SQLite wants the handle closed even when opening failed, so this is outside the success
  // branch.
  sqlite3_close(db);
  return out;
}

// Puts `literal` under `key` as another program would.
void InsertRaw(const std::filesystem::path& file, const std::string& key,
               const std::string& literal) {
  // The literal is pasted into the statement instead of being bound, so that SQL decides its type:
  // 1.5 becomes a REAL and x'00ff10' a BLOB. The table `kv` must already exist, so a store has to
  // have opened the file first.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "INSERT OR REPLACE INTO kv (key, value) VALUES ('" + key + "', " + literal + ")";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// One value of a given SQLite type, with the text expected from the store's description and from a
// direct look into the file.
struct StoredKind {
  const char* name;
  std::string literal;      // SQL literal put under the key
  std::string description;  // KeyValueStore::Describe of what is read
  std::string raw;          // typeof and quote of it in the file
};

// The wide integers lie outside the range of int: 4294967296 is 2 to the power of 32, and
// -2147483649 is one below the smallest 32-bit value. SQLite's quote() writes blob digits in
// capitals, hence X'00FF10' for x'00ff10'.
const StoredKind kStoredKinds[] = {
    {"Real", "1.5", "a REAL (1.5)", "real 1.5"},
    {"Blob", "x'00ff10'", "a BLOB of 3 bytes", "blob X'00FF10'"},
    {"Int64", "4294967296", "an integer outside 32 bits (4294967296)", "integer 4294967296"},
    {"NegativeInt64", "-2147483649", "an integer outside 32 bits (-2147483649)",
     "integer -2147483649"},
    {"Text", "'[1,2]'", "text", "text '[1,2]'"},
    {"Int", "7", "an integer (7)", "integer 7"},
};

class SqliteStoreKinds : public ::testing::TestWithParam<StoredKind> {
 protected:
  TempFolder folder;
};

// Copying has to keep type and value even for kinds that the string and int setters cannot write.
// The result is compared in the file itself, because reading through the store could hide a
// conversion.
TEST_P(SqliteStoreKinds, DescribedAndCopiedExactly) {
  const StoredKind& c = GetParam();
  const auto file = folder / "profile.db";
  SqliteStore store(file);
  // Comes after the store is constructed, since opening it on a fresh path is what creates the
  // table.
  InsertRaw(file, "k", c.literal);
  const auto value = store.Lookup("k");
  ASSERT_TRUE(value);
  EXPECT_EQ(KeyValueStore::Describe(*value), c.description);
  ASSERT_TRUE(store.CopyValue("k", "k.copy"));
  EXPECT_EQ(RawValue(file, "k.copy"), c.raw);
  EXPECT_EQ(RawValue(file, "k"), c.raw);
  // A second copy replaces the first.
  store.SetString("k2", "x");
  ASSERT_TRUE(store.CopyValue("k2", "k.copy"));
  EXPECT_EQ(RawValue(file, "k.copy"), "text 'x'");
  // A missing source returns false and leaves the target as it was, so the "x" of the previous
  // copy is still there.
  EXPECT_FALSE(store.CopyValue("absent", "k.copy"));
  EXPECT_EQ(RawValue(file, "k.copy"), "text 'x'");
}

INSTANTIATE_TEST_SUITE_P(Values, SqliteStoreKinds, ::testing::ValuesIn(kStoredKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The memory store has to follow the same copy contract: the type is kept, and a missing source
// creates no target key.
TEST(MemoryStoreCopy, CopiesTextAndIntegers) {
  MemoryStore store;
  store.SetString("a", "[1]");
  store.SetInt("b", 3);
  ASSERT_TRUE(store.CopyValue("a", "a2"));
  ASSERT_TRUE(store.CopyValue("b", "b2"));
  EXPECT_EQ(store.GetString("a2"), "[1]");
  EXPECT_EQ(store.GetInt("b2", -1), 3);
  EXPECT_FALSE(store.CopyValue("none", "n2"));
  EXPECT_FALSE(store.HasKey("n2"));
}

TEST_F(SqliteStoreTest, SetsReachTheDatabaseFileWithoutAnyoneAskingForAFlush) {
  // Sets land in the WAL; the store's own thread folds them into the database file every few
  // hundred sets, so the WAL cannot grow without end and the data reaches the main file.
  SqliteStore store(file);
  // Measures the main file, not the WAL beside it, so growth means that sets were folded in.
  const auto before = std::filesystem::file_size(file);
  for (int i = 0; i < SqliteStore::kSetsPerFlush; ++i) {
    store.SetString("key" + std::to_string(i), std::string(1000, 'v'));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The folding happens on another thread, so the test polls for up to 10 seconds. It waits for
  // 100,000 more bytes, the size of 100 of the values written. The expectation after the loop
  // repeats the condition, because a time-out ends the loop as well.
  while (std::filesystem::file_size(file) < before + 100 * 1000 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(std::filesystem::file_size(file), before + 100 * 1000);
}

TEST_F(SqliteStoreTest, FlushAndWaitPutsEverySetInTheDatabaseFile) {
  SqliteStore store(file);
  const auto before = std::filesystem::file_size(file);
  for (int i = 0; i < 20; ++i) store.SetString("key" + std::to_string(i), std::string(1000, 'v'));
  // Twenty sets are too few to trigger the automatic flush, so the growth of at least 20 * 1000
  // bytes has to come from this call.
  ASSERT_TRUE(store.FlushAndWait(std::chrono::seconds(10)));
  EXPECT_GE(std::filesystem::file_size(file), before + 20 * 1000);
  // And a flush with nothing new returns too.
  EXPECT_TRUE(store.FlushAndWait(std::chrono::seconds(10)));
}

void WriteBytes(const std::filesystem::path& p, const std::string& bytes, std::streamoff at = 0) {
  // Opening for both reading and writing keeps existing content, so bytes can be replaced in the
  // middle of a file. That mode fails when the file is missing, and the second open then creates
  // it.
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) f.open(p, std::ios::binary | std::ios::out);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A way to make opening fail. `prepare` sets up the obstacle and returns the path to open.
struct OpenFailure {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
  const char* reason;  // part of SQLite's or the store's explanation
};

const OpenFailure kOpenFailures[] = {
    {"GarbageBytes",
     [](const auto& folder) {
       WriteBytes(folder / "profile.db", std::string(4096, '\x5a'));
       return folder / "profile.db";
     },
     "file is not a database"},
    {"DamagedPages",
     [](const auto& folder) {
       const auto db = folder / "profile.db";
       {
         // The scope closes the store before the damage is done. The 300 values of 100 bytes need
         // far more than one 4096-byte page, so the second page is in use.
         SqliteStore store(db);
         for (int i = 0; i < 300; ++i)
           store.SetString("key" + std::to_string(i), std::string(100, 'v'));
       }
       // The first page with the file header stays intact. SQLite thus still accepts the file as a
       // database and reports damage, unlike the garbage case above.
       WriteBytes(db, std::string(4096, '\xff'), 4096);  // the whole second page
       return db;
     },
     "malformed"},
    {"FolderMissing", [](const auto& folder) { return folder / "no-such-folder" / "profile.db"; },
     "unable to open"},
    {"ParentIsAFile",
     [](const auto& folder) {
       WriteBytes(folder / "plain", "x");
       return folder / "plain" / "profile.db";
     },
     "unable to open"},
    {"PathIsAFolder",
     [](const auto& folder) {
       std::filesystem::create_directories(folder / "profile.db");
       return folder / "profile.db";
     },
     "unable to open"},
};

void PrintTo(const OpenFailure& f, std::ostream* os) { *os << f.name; }

class SqliteStoreOpenFailure : public ::testing::TestWithParam<OpenFailure> {
 protected:
  TempFolder folder;
};

// The failure has to come from the constructor, so damaged content is reported at opening and not
// at some later read. The message must hold the quoted path and the case's reason.
TEST_P(SqliteStoreOpenFailure, NamesThePathAndTheReason) {
  const auto path = GetParam().prepare(folder.path());
  try {
    SqliteStore store(path);
    FAIL() << "opened " << path;
  } catch (const StoreError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"" + path.string() + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteStoreOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
