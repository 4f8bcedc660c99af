/*
 * Wraps one SQLite connection and its prepared statements, and turns failed result codes into
 * StoreError. Opening sets up journaling, then brings the schema up to date from the version
 * number kept in the file. A Statement borrows the connection, so it must be destroyed before its
 * Database is closed.
 */
#include "database.h"

#include <iterator>

namespace lumen {

namespace {

// The schema, one step per version; a file at version N runs the steps from N on. Steps are only
// ever appended.
constexpr const char* kMigrations[] = {
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value)",
};

}  // namespace

Statement::Statement(Database& database, const char* sql) : database_(database) {
  // On failure SQLite leaves the statement null, so the throw out of this constructor leaks
  // nothing although the destructor does not run.
  if (sqlite3_prepare_v2(database.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
    database.fail(sql);
  }
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

void Statement::bind(int index, const StoreValue& value) {
  int result = SQLITE_OK;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    result = sqlite3_bind_int64(statement_, index, *integer);
  } else if (const auto* real = std::get_if<double>(&value)) {
    result = sqlite3_bind_double(statement_, index, *real);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value need not outlive this call.
    result =
        sqlite3_bind_text(statement_, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  } else {
    result = sqlite3_bind_null(statement_, index);
  }
  if (result != SQLITE_OK) {
    database_.fail("bind");
  }
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) {
    return true;
  }
  if (result != SQLITE_DONE) {
    database_.fail("step");
  }
  return false;
}

StoreValue Statement::column(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, index);
    case SQLITE_TEXT: {
      // The text is fetched before its length, because fetching may convert the encoding and the
      // length must be that of the converted bytes.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
      return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    }
    default:
      return std::monostate{};
  }
}

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &handle_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null only when memory ran out.
    const std::string message = handle_ != nullptr ? sqlite3_errmsg(handle_) : "out of memory";
    sqlite3_close(handle_);
    throw StoreError("store: cannot open " + file.string() + ": " + message);
  }
  // The destructor does not run when a constructor throws, so the handle is closed here.
  try {
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=FULL");
    sqlite3_busy_timeout(handle_, 5000);
    migrate();
  } catch (...) {
    sqlite3_close(handle_);
    throw;
  }
}

Database::~Database() {
  sqlite3_close(handle_);
}

void Database::execute(const char* sql) {
  if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(sql);
  }
}

bool Database::removeRows(const char* sql, const StoreValue& key) {
  bool removed = false;
  write([&] {
    Statement erase(*this, sql);
    erase.bind(1, key);
    erase.step();
    // Read right after the DELETE, before another statement on this connection can change the
    // count.
    removed = sqlite3_changes(handle_) > 0;
  });
  return removed;
}

void Database::fail(const std::string& what) const {
  throw StoreError("store: " + what + ": " + sqlite3_errmsg(handle_));
}

void Database::migrate() {
  Statement versionQuery(*this, "PRAGMA user_version");
  versionQuery.step();
  const auto version = static_cast<std::size_t>(std::get<std::int64_t>(versionQuery.column(0)));
  // Taken before the steps below raise the version.
  created_ = version == 0;
  for (std::size_t step = version; step < std::size(kMigrations); ++step) {
    // A step and its new version number commit together, so an interrupted opening resumes at the
    // first step not done. A file at version 0 runs step 0 and ends at version 1; at version 1 the
    // loop has nothing to run.
    write([&] {
      execute(kMigrations[step]);
      execute(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
    });
  }
}

}  // namespace lumen
