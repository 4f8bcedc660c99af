/*
 * Keeps scenes as JSON rows, with the user's order in a position column apart from the body, so
 * rewriting a scene and reordering scenes touch different columns. Every operation runs inside
 * store_.use and first makes sure the tables exist, so none depends on an earlier setup call. Two
 * side tables hold the last id handed out and the active scene's id; each is replaced by a delete
 * and an insert in one write, so it holds at most one row.
 */
#include "engine/scene_sql_store.h"

#include "engine/scene_json.h"

namespace lumen {

namespace {

void ensureSceneTables(Database& database) {
  database.execute(
      "CREATE TABLE IF NOT EXISTS scenes (id INTEGER PRIMARY KEY NOT NULL, position INTEGER NOT NULL, "
      "body TEXT NOT NULL)");
  database.execute("CREATE TABLE IF NOT EXISTS scene_ids (last INTEGER NOT NULL)");
  database.execute("CREATE TABLE IF NOT EXISTS active_scene (id INTEGER NOT NULL)");
}

Scene sceneOf(const StoreValue& body) {
  return sceneFromJson(json::parse(std::get<std::string>(body)));
}

}  // namespace

void SqlSceneStore::put(const Scene& scene) {
  store_.use([&](Database& database) {
    ensureSceneTables(database);
    database.write([&] {
      // A new scene takes the highest position plus one, or 0 in an empty table: after positions
      // 0, 1 and 4 it gets 5. When the id is already stored only the body changes, so the scene
      // keeps its place.
      Statement upsert(database,
                       "INSERT INTO scenes (id, position, body) "
                       "VALUES (?1, (SELECT COALESCE(MAX(position) + 1, 0) FROM scenes), ?2) "
                       "ON CONFLICT (id) DO UPDATE SET body = excluded.body");
      upsert.bind(1, scene.id);
      upsert.bind(2, json::write(sceneToJson(scene), false));
      upsert.step();
    });
  });
}

std::optional<Scene> SqlSceneStore::get(std::int64_t id) {
  return store_.use([&](Database& database) -> std::optional<Scene> {
    ensureSceneTables(database);
    Statement query(database, "SELECT body FROM scenes WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) {
      return std::nullopt;
    }
    return sceneOf(query.column(0));
  });
}

std::vector<Scene> SqlSceneStore::all() {
  return store_.use([&](Database& database) {
    ensureSceneTables(database);
    // Removals leave gaps in the positions, which is fine because only their order counts; the id
    // settles ties.
    Statement query(database, "SELECT body FROM scenes ORDER BY position, id");
    std::vector<Scene> scenes;
    while (query.step()) {
      scenes.push_back(sceneOf(query.column(0)));
    }
    return scenes;
  });
}

bool SqlSceneStore::remove(std::int64_t id) {
  return store_.use([&](Database& database) {
    ensureSceneTables(database);
    return database.removeRows("DELETE FROM scenes WHERE id = ?1", id);
  });
}

void SqlSceneStore::setOrder(const std::vector<std::int64_t>& ids) {
  store_.use([&](Database& database) {
    ensureSceneTables(database);
    // One transaction: a crash keeps the old order or the new one, and every row stays.
    database.write([&] {
      // The index in the list becomes the position: ids 7, 3 put scene 7 at 0 and scene 3 at 1. An
      // id without a row updates nothing.
      for (std::size_t position = 0; position < ids.size(); ++position) {
        Statement update(database, "UPDATE scenes SET position = ?1 WHERE id = ?2");
        update.bind(1, static_cast<std::int64_t>(position));
        update.bind(2, ids[position]);
        update.step();
      }
    });
  });
}

std::int64_t SqlSceneStore::issueId() {
  return store_.use([&](Database& database) {
    ensureSceneTables(database);
    std::int64_t issued = 0;
    database.write([&] {
      // Takes the larger of the last id handed out and the highest stored id, each 0 when there is
      // none: with 5 handed out and 8 stored, 9 is issued. The separate record keeps a removed
      // scene's id from coming back.
      Statement last(database,
                     "SELECT MAX(COALESCE((SELECT MAX(last) FROM scene_ids), 0), "
                     "COALESCE((SELECT MAX(id) FROM scenes), 0))");
      last.step();
      issued = std::get<std::int64_t>(last.column(0)) + 1;
      database.execute("DELETE FROM scene_ids");
      Statement keep(database, "INSERT INTO scene_ids (last) VALUES (?1)");
      keep.bind(1, issued);
      keep.step();
    });
    return issued;
  });
}

std::optional<std::int64_t> SqlSceneStore::activeId() {
  return store_.use([&](Database& database) -> std::optional<std::int64_t> {
    ensureSceneTables(database);
    Statement query(database, "SELECT id FROM active_scene");
    if (!query.step()) {
      return std::nullopt;
    }
    return std::get<std::int64_t>(query.column(0));
  });
}

void SqlSceneStore::setActiveId(std::optional<std::int64_t> id) {
  store_.use([&](Database& database) {
    ensureSceneTables(database);
    database.write([&] {
      // Without an id the table stays empty, which activeId reads as no active scene.
      database.execute("DELETE FROM active_scene");
      if (id) {
        Statement keep(database, "INSERT INTO active_scene (id) VALUES (?1)");
        keep.bind(1, *id);
        keep.step();
      }
    });
  });
}

}  // namespace lumen
