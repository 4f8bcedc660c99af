/*
 * Keeps effects and colour schemes as rows of two SQLite tables, reached through Store::use. An
 * effect's full content and a scheme's roles are stored as JSON text, while ids, names, the
 * compile result and times have columns of their own. Each operation makes sure the tables exist
 * before it runs its statement, so no separate setup call is needed. Reads check the type of the
 * columns they take and throw on a mismatch instead of filling in a default.
 */
#include "engine/stored_effects.h"

#include "engine/effect_json.h"
#include "engine/json.h"
#include "store/database.h"

namespace lumen {

namespace {

// Both statements do nothing when the table is already there, so this can run at the start of
// every operation. It has to come first, since SQLite cannot prepare a statement on a missing
// table.
void ensureEffectTables(Database& database) {
  database.execute(
      "CREATE TABLE IF NOT EXISTS effects (id TEXT PRIMARY KEY, name TEXT NOT NULL, body TEXT NOT NULL, "
      "compiles INTEGER NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL)");
  database.execute(
      "CREATE TABLE IF NOT EXISTS color_schemes (id TEXT PRIMARY KEY, name TEXT NOT NULL, roles TEXT NOT "
      "NULL)");
}

// Throws for NULL or a number, so a damaged row is not mistaken for one with an empty text.
std::string textOf(const StoreValue& value) {
  const std::string* text = std::get_if<std::string>(&value);
  if (text == nullptr) {
    throw StoreError("a stored text is missing");
  }
  return *text;
}

std::int64_t integerOf(const StoreValue& value) {
  const std::int64_t* integer = std::get_if<std::int64_t>(&value);
  if (integer == nullptr) {
    throw StoreError("a stored integer is missing");
  }
  return *integer;
}

// Writes one list of four numbers per role: role value 0 with colour 255, 94, 58 gives
// [[0,255,94,58]]. Roles are saved by number, so renumbering ColorRole would change the meaning of
// rows already stored.
std::string rolesText(const EffectColorScheme& scheme) {
  json::Array roles;
  for (const auto& [role, color] : scheme.roles) {
    roles.emplace_back(json::Array{json::Value::integer(static_cast<std::int32_t>(role)),
                                   json::Value::integer(color.r), json::Value::integer(color.g),
                                   json::Value::integer(color.b)});
  }
  return json::write(roles, false);
}

// Reverses rolesText, keeping the stored order.
std::vector<std::pair<ColorRole, RgbColor>> rolesFrom(const std::string& text) {
  std::vector<std::pair<ColorRole, RgbColor>> roles;
  const json::Value document = json::parse(text);
  for (const json::Value& entry : document.asArray("roles")) {
    const json::Array& fields = entry.asArray("a role");
    if (fields.size() != 4) {
      throw json::Error("a role must hold four numbers");
    }
    // Checks the range before the narrowing casts below; without it a stored 256 would wrap to a
    // colour part of 0.
    const auto number = [&fields](std::size_t index, std::int64_t max) {
      const std::int64_t value = fields[index].asInteger("a role");
      if (value < 0 || value > max) {
        throw json::Error("a stored role is out of range");
      }
      return value;
    };
    roles.emplace_back(
        static_cast<ColorRole>(number(0, kColorRoleCount - 1)),
        RgbColor{static_cast<std::uint8_t>(number(1, 255)), static_cast<std::uint8_t>(number(2, 255)),
                 static_cast<std::uint8_t>(number(3, 255))});
  }
  return roles;
}

// Runs a one-row DELETE by id; true when it removed a row.
bool removeRow(Store& store, const char* sql, const std::string& id) {
  return store.use([&](Database& database) {
    ensureEffectTables(database);
    return database.removeRows(sql, id);
  });
}

}  // namespace

// Inserts the effect or overwrites the one with the same id. ?5 fills both times on insert, but
// the update leaves created out: a put at 100 and another at 200 give created 100 and modified
// 200.
void StoredEffects::put(const Effect& effect, bool compiles, std::int64_t now) {
  const std::string body = json::write(effectToJson(effect), false);
  store_.use([&](Database& database) {
    ensureEffectTables(database);
    database.write([&] {
      // Updating in place also keeps the row's rowid, so an edited effect holds its position in
      // items().
      Statement upsert(database,
                       "INSERT INTO effects (id, name, body, compiles, created, modified) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                       "body = excluded.body, compiles = excluded.compiles, modified = excluded.modified");
      upsert.bind(1, effect.id);
      upsert.bind(2, effect.name);
      upsert.bind(3, body);
      upsert.bind(4, std::int64_t{compiles ? 1 : 0});
      upsert.bind(5, now);
      upsert.step();
    });
  });
}

std::optional<Effect> StoredEffects::get(const std::string& id) {
  // Just the text is taken out of the store call; parsing happens after it. An unknown id gives
  // nullopt, while a body that is not text throws StoreError.
  const std::optional<std::string> body = store_.use([&](Database& database) {
    ensureEffectTables(database);
    Statement query(database, "SELECT body FROM effects WHERE id = ?1");
    query.bind(1, id);
    return query.step() ? std::optional<std::string>(textOf(query.column(0))) : std::nullopt;
  });
  if (!body) {
    return std::nullopt;
  }
  return effectFromJson(json::parse(*body));
}

std::vector<EffectItem> StoredEffects::items() {
  return store_.use([](Database& database) {
    ensureEffectTables(database);
    // Leaves out the body, so listing parses no JSON. The name column agrees with the body because
    // put writes both from the same effect.
    Statement query(database, "SELECT id, name, compiles, created, modified FROM effects ORDER BY rowid");
    std::vector<EffectItem> items;
    while (query.step()) {
      items.push_back(EffectItem{textOf(query.column(0)), textOf(query.column(1)),
                                 integerOf(query.column(2)) != 0, integerOf(query.column(3)),
                                 integerOf(query.column(4))});
    }
    return items;
  });
}

bool StoredEffects::remove(const std::string& id) {
  return removeRow(store_, "DELETE FROM effects WHERE id = ?1", id);
}

void StoredColorSchemes::put(const EffectColorScheme& scheme) {
  const std::string roles = rolesText(scheme);
  store_.use([&](Database& database) {
    ensureEffectTables(database);
    database.write([&] {
      Statement upsert(database,
                       "INSERT INTO color_schemes (id, name, roles) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT (id) DO UPDATE SET name = excluded.name, roles = excluded.roles");
      upsert.bind(1, scheme.id);
      upsert.bind(2, scheme.name);
      upsert.bind(3, roles);
      upsert.step();
    });
  });
}

// One row whose roles fail the checks in rolesFrom makes the whole call throw; no partial list is
// returned.
std::vector<EffectColorScheme> StoredColorSchemes::all() {
  return store_.use([](Database& database) {
    ensureEffectTables(database);
    Statement query(database, "SELECT id, name, roles FROM color_schemes ORDER BY rowid");
    std::vector<EffectColorScheme> schemes;
    while (query.step()) {
      schemes.push_back(EffectColorScheme{textOf(query.column(0)), textOf(query.column(1)),
                                          rolesFrom(textOf(query.column(2)))});
    }
    return schemes;
  });
}

bool StoredColorSchemes::remove(const std::string& id) {
  return removeRow(store_, "DELETE FROM color_schemes WHERE id = ?1", id);
}

}  // namespace lumen
