#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace lumen {

// A failure of the store, with SQLite's own message.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a column: NULL, an integer, a real or a text.
using StoreValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class Database;

// A prepared statement; parameters are bound from 1.
class Statement {
 public:
  Statement(Database& database, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, const StoreValue& value);
  // Steps once; true while a row is available.
  bool step();
  StoreValue column(int index) const;

 private:
  Database& database_;
  sqlite3_stmt* statement_ = nullptr;
};

// The engine's SQLite file. Opening creates the schema it lacks. Every write runs in one
// transaction with a full sync, so a crash keeps either all of it or none. A write made inside
// another write joins the outer transaction.
class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void execute(const char* sql);

  // Runs `work` between BEGIN IMMEDIATE and COMMIT; rolls back and rethrows when it fails. Inside
  // a running write, `work` runs as part of it, and its failure rolls the whole of it back.
  template <typename Work>
  void write(Work work) {
    if (writing_) {
      work();
      return;
    }
    execute("BEGIN IMMEDIATE");
    writing_ = true;
    try {
      work();
      writing_ = false;
      execute("COMMIT");
    } catch (...) {
      writing_ = false;
      sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Runs `sql`, a DELETE with `key` as its parameter ?1, in its own transaction; true when it
  // removed a row.
  bool removeRows(const char* sql, const StoreValue& key);

  sqlite3* handle() { return handle_; }
  // True when this opening made the file: it held no schema before.
  bool created() const { return created_; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  void migrate();

  sqlite3* handle_ = nullptr;
  bool writing_ = false;
  bool created_ = false;
};

}  // namespace lumen
