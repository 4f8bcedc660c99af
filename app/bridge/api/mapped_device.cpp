/*
 * Decodes, prints and hashes the records that map a device's lights into a fixture. Lists decode
 * through the device decoder, which in turn decodes two rectangles.
 */
#include "bridge/api/mapped_device.h"

#include <QHash>

#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QString Rect::toString() const {
  return QStringLiteral("Rect(x: %1, y: %2, width: %3, height: %4)").arg(x).arg(y).arg(width).arg(height);
}

QString MappedDevice::toString() const {
  // One arg() call with all five texts replaces the markers in a single pass, so a device id that
  // contains "%2" is printed as it is and not filled with the rectangle.
  return QStringLiteral(
             "MappedDevice(deviceId: %1, deviceRect: %2, fixtureRect: %3, reversed: %4, secondFlag: %5)")
      .arg(deviceId, deviceRect.toString(), fixtureRect.toString(), boolText(reversed), boolText(secondFlag));
}

std::size_t qHash(const Rect& rect, std::size_t seed) {
  return ::qHash(rect.x, seed) ^ ::qHash(rect.y, seed) ^ ::qHash(rect.width, seed) ^
         ::qHash(rect.height, seed);
}

std::size_t qHash(const MappedDevice& device, std::size_t seed) {
  // The overloads in this namespace hide Qt's for plain integers and bools, hence the :: on those;
  // the rectangles need the unqualified name.
  return ::qHash(device.deviceId, seed) ^ qHash(device.deviceRect, seed) ^ qHash(device.fixtureRect, seed) ^
         ::qHash(device.reversed, seed) ^ ::qHash(device.secondFlag, seed);
}

Rect dco_decode_rect(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 4);
  return Rect{dco_decode_u_64(fields[0]), dco_decode_u_64(fields[1]), dco_decode_u_64(fields[2]),
              dco_decode_u_64(fields[3])};
}

MappedDevice dco_decode_mapped_device(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 5);
  // The order matters and the compiler cannot check it: the two rectangles share a type, as do the
  // two flags, so a swap would still build.
  return MappedDevice{dco_decode_String(fields[0]), dco_decode_rect(fields[1]), dco_decode_rect(fields[2]),
                      dco_decode_bool(fields[3]), dco_decode_bool(fields[4])};
}

std::vector<MappedDevice> dco_decode_list_mapped_device(const WireValue& raw) {
  return decodeList(raw, dco_decode_mapped_device);
}

}  // namespace glowmere::engine
