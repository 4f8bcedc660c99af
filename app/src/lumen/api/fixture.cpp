/*
 * Prints, hashes and decodes a fixture together with its mapped devices, leaving the devices to
 * the functions of their own type and reading the wire record by position.
 */
#include "src/lumen/api/fixture.h"

#include <QHash>
#include <QStringList>

#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QString Fixture::toString() const {
  QStringList devices;
  for (const MappedDevice& device : mappedDevices) {
    devices << device.toString();
  }
  // The arg() overload with several strings replaces all places in one pass, so a name that
  // contains %3 is printed as it is.
  return QStringLiteral("Fixture(id: %1, name: %2, width: %3, height: %4, mappedDevices: [%5])")
      .arg(id, name, QString::number(width), QString::number(height), devices.join(QStringLiteral(", ")));
}

// The global qHash is qualified because the overloads of this namespace hide it. The range hash
// depends on the order of the devices.
std::size_t qHash(const Fixture& fixture, std::size_t seed) {
  return ::qHash(fixture.id, seed) ^ ::qHash(fixture.name, seed) ^ ::qHash(fixture.width, seed) ^
         ::qHash(fixture.height, seed) ^
         qHashRange(fixture.mappedDevices.begin(), fixture.mappedDevices.end(), seed);
}

Fixture dco_decode_fixture(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 5);
  return Fixture{dco_decode_String(fields[0]), dco_decode_String(fields[1]), dco_decode_u_64(fields[2]),
                 dco_decode_u_64(fields[3]), dco_decode_list_mapped_device(fields[4])};
}

std::vector<Fixture> dco_decode_list_fixture(const WireValue& raw) {
  return decodeList(raw, dco_decode_fixture);
}

}  // namespace glowmere::engine
