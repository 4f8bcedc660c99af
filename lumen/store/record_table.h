#pragma once

#include <string>
#include <vector>

#include "database.h"

// A table of records kept as JSON bodies under a text key, in the order they were first stored.
// The table is made on first use. Each write is one transaction.
namespace lumen {

class RecordTable {
 public:
  // `name` is one of the store's own table names, never outside input.
  RecordTable(Database& database, const char* name);

  std::vector<std::string> bodies();
  // Replaces the body under `key` in its place, or appends it.
  void put(const std::string& key, const std::string& body);
  // False when no record has the key.
  bool remove(const std::string& key);

 private:
  Database& database_;
  std::string name_;
};

}  // namespace lumen
