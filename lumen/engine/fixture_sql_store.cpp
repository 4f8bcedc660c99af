/*
 * Keeps each fixture as one JSON record in the fixtures table, under the fixture's id. put turns a
 * fixture and its mapped devices into compact JSON text, and all reads the same member names back,
 * so the two must change together. Database work happens inside store_.use, while JSON is built
 * and parsed outside it.
 */
#include "engine/fixture_sql_store.h"

#include "engine/json.h"
#include "store/record_table.h"

namespace lumen {

namespace {

constexpr const char* kTable = "fixtures";

// Unsigned 64-bit values are kept as their bits in a signed integer.
json::Value bits(std::uint64_t value) {
  return json::Value::integer(static_cast<std::int64_t>(value));
}

// Undoes bits: 18446744073709551615 is stored as -1 and cast back to the same unsigned value. A
// value that is not an integer makes asInteger throw an error that names `what`.
std::uint64_t unsignedBits(const json::Value& value, std::string_view what) {
  return static_cast<std::uint64_t>(value.asInteger(what));
}

json::Value rectBody(const Rect& rect) {
  // The order x, y, width, height is part of the stored form, since readRect takes the numbers by
  // position.
  return json::Array{bits(rect.x), bits(rect.y), bits(rect.width), bits(rect.height)};
}

Rect readRect(const json::Value& value) {
  const json::Array& fields = value.asArray("rect");
  if (fields.size() != 4) {
    throw json::Error("rect: four numbers expected");
  }
  return Rect{unsignedBits(fields[0], "x"), unsignedBits(fields[1], "y"), unsignedBits(fields[2], "width"),
              unsignedBits(fields[3], "height")};
}

}  // namespace

std::vector<Fixture> SqlFixtureStore::all() {
  const std::vector<std::string> bodies =
      store_.use([](Database& database) { return RecordTable(database, kTable).bodies(); });
  std::vector<Fixture> fixtures;
  for (const std::string& body : bodies) {
    // Text that does not parse, or a member that is missing or of the wrong kind, throws out of
    // all, so one bad record fails the whole read rather than being skipped.
    const json::Value value = json::parse(body);
    Fixture fixture{value.member("id").asString("id"),
                    value.member("name").asString("name"),
                    unsignedBits(value.member("width"), "width"),
                    unsignedBits(value.member("height"), "height"),
                    {}};
    // The list is required even when empty; put writes [] for a fixture without mappings.
    for (const json::Value& mapped : value.member("mappedDevices").asArray("mappedDevices")) {
      fixture.mappedDevices.push_back(
          MappedDevice{mapped.member("deviceId").asString("deviceId"), readRect(mapped.member("deviceRect")),
                       readRect(mapped.member("fixtureRect")), mapped.member("reversed").asBool("reversed"),
                       mapped.member("secondFlag").asBool("secondFlag")});
    }
    fixtures.push_back(std::move(fixture));
  }
  return fixtures;
}

void SqlFixtureStore::put(const Fixture& fixture) {
  json::Array mapped;
  for (const MappedDevice& device : fixture.mappedDevices) {
    mapped.emplace_back(json::Object{{"deviceId", device.deviceId},
                                     {"deviceRect", rectBody(device.deviceRect)},
                                     {"fixtureRect", rectBody(device.fixtureRect)},
                                     {"reversed", device.reversed},
                                     {"secondFlag", device.secondFlag}});
  }
  const json::Value body(json::Object{{"id", fixture.id},
                                      {"name", fixture.name},
                                      {"width", bits(fixture.width)},
                                      {"height", bits(fixture.height)},
                                      {"mappedDevices", std::move(mapped)}});
  const std::string text = json::write(body, false);
  store_.use([&](Database& database) { RecordTable(database, kTable).put(fixture.id, text); });
}

bool SqlFixtureStore::remove(const std::string& id) {
  return store_.use([&id](Database& database) { return RecordTable(database, kTable).remove(id); });
}

}  // namespace lumen
