/*
 * Keeps effect mixes in one database table. Each operation runs inside store_.use and first makes
 * sure that the table exists, so callers need no set-up step. The body column holds the whole mix
 * as JSON and is what get and all rebuild mixes from; id and name are repeated as columns so that
 * items can list mixes without parsing bodies.
 */
#include "engine/effect_mix_sql_store.h"

#include "engine/effect_mix_json.h"

namespace lumen {

namespace {

void ensureTable(Database& database) {
  database.execute(
      "CREATE TABLE IF NOT EXISTS effect_mixes (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
      "created INTEGER NOT NULL, modified INTEGER NOT NULL, body TEXT NOT NULL)");
}

// The column must hold text: std::get throws std::bad_variant_access for another type, and a
// malformed body raises json::Error.
EffectMix mixOf(const StoreValue& body) {
  return mixFromJson(json::parse(std::get<std::string>(body)));
}

}  // namespace

void SqlEffectMixStore::put(const EffectMix& mix, std::int64_t now) {
  store_.use([&](Database& database) {
    ensureTable(database);
    database.write([&] {
      // Parameter 3 fills both times of a new row, and the update leaves out created. A mix put at
      // 100 and again at 250 ends with created 100 and modified 250.
      Statement upsert(
          database,
          "INSERT INTO effect_mixes (id, name, created, modified, body) VALUES (?1, ?2, ?3, ?3, ?4) "
          "ON CONFLICT (id) DO UPDATE SET name = excluded.name, modified = excluded.modified, "
          "body = excluded.body");
      upsert.bind(1, mix.id);
      upsert.bind(2, mix.name);
      upsert.bind(3, now);
      upsert.bind(4, json::write(mixToJson(mix), false));
      upsert.step();
    });
  });
}

std::optional<EffectMix> SqlEffectMixStore::get(const std::string& id) {
  return store_.use([&](Database& database) -> std::optional<EffectMix> {
    ensureTable(database);
    Statement query(database, "SELECT body FROM effect_mixes WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) {
      return std::nullopt;
    }
    return mixOf(query.column(0));
  });
}

std::vector<EffectMixItem> SqlEffectMixStore::items() {
  return store_.use([&](Database& database) {
    ensureTable(database);
    // The column order must match the indexes read below. An upsert that updates keeps the row's
    // rowid, so a rewritten mix keeps its place in the list.
    Statement query(database, "SELECT id, name, created, modified FROM effect_mixes ORDER BY rowid");
    std::vector<EffectMixItem> items;
    while (query.step()) {
      items.push_back(
          EffectMixItem{std::get<std::string>(query.column(0)), std::get<std::string>(query.column(1)),
                        std::get<std::int64_t>(query.column(2)), std::get<std::int64_t>(query.column(3))});
    }
    return items;
  });
}

std::vector<EffectMix> SqlEffectMixStore::all() {
  return store_.use([&](Database& database) {
    ensureTable(database);
    Statement query(database, "SELECT body FROM effect_mixes ORDER BY rowid");
    std::vector<EffectMix> mixes;
    while (query.step()) {
      mixes.push_back(mixOf(query.column(0)));
    }
    return mixes;
  });
}

bool SqlEffectMixStore::remove(const std::string& id) {
  return store_.use([&](Database& database) {
    ensureTable(database);
    return database.removeRows("DELETE FROM effect_mixes WHERE id = ?1", id);
  });
}

}  // namespace lumen
