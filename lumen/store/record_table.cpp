/*
 * Builds its SQL from the table name and runs it through Database, with keys and bodies bound as
 * parameters. Writes go through Database::write, so they join a transaction that is already
 * running.
 */
#include "record_table.h"

namespace lumen {

RecordTable::RecordTable(Database& database, const char* name) : database_(database), name_(name) {
  database_.execute(("CREATE TABLE IF NOT EXISTS " + name_ +
                     " (key TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, body TEXT NOT NULL)")
                        .c_str());
}

std::vector<std::string> RecordTable::bodies() {
  Statement query(database_, ("SELECT body FROM " + name_ + " ORDER BY position").c_str());
  std::vector<std::string> bodies;
  while (query.step()) {
    bodies.push_back(std::get<std::string>(query.column(0)));
  }
  return bodies;
}

void RecordTable::put(const std::string& key, const std::string& body) {
  database_.write([&] {
    // A new key takes the highest position plus one: 1 in an empty table, 6 after positions 1, 2
    // and 5. A conflict updates the body alone, so the record keeps its position.
    Statement upsert(database_,
                     ("INSERT INTO " + name_ +
                      " (key, position, body) VALUES (?1, (SELECT COALESCE(MAX(position), 0) + 1 FROM " +
                      name_ + "), ?2) ON CONFLICT (key) DO UPDATE SET body = excluded.body")
                         .c_str());
    upsert.bind(1, key);
    upsert.bind(2, body);
    upsert.step();
  });
}

bool RecordTable::remove(const std::string& key) {
  return database_.removeRows(("DELETE FROM " + name_ + " WHERE key = ?1").c_str(), key);
}

}  // namespace lumen
