// The store's schema, as numbered migrations written once for each database. Both engines apply
// the same versions in order, so a SQLite file and a PostgreSQL database of one version hold the
// same tables with the same meaning.
#pragma once

#include <vector>

namespace server {

struct Migration {
  int version;
  std::vector<const char*> sqlite;
  std::vector<const char*> postgres;
};

/// Every migration, oldest first; the last one's version is the current schema.
const std::vector<Migration>& Migrations();

}  // namespace server
