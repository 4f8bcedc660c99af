/*
 * Carries strip fixture values to the engine and back. A member function passes itself to the
 * matching free function together with the shared LumenLib api; that function encodes the strip
 * into a wire struct, calls the entry point by name and decodes the reply. The mapping operations
 * run synchronously and return a new StripFixture, leaving the one they were called on unchanged,
 * so edits are chained through the returned values. Only the write is asynchronous, and it has to
 * be called on the last value of such a chain.
 */
#include "src/lumen/api/strip_fixture.h"

#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

QString StripFixture::toString() const {
  return QStringLiteral("StripFixture(fixture: %1)").arg(fixture.toString());
}

// The fixture is the only field, so the strip takes over its hash with the seed unchanged. This
// agrees with the defaulted equality: equal fixtures give equal strips and equal hashes. A field
// added to the struct would join the equality by itself but has to be added here by hand.
std::size_t qHash(const StripFixture& strip, std::size_t seed) {
  return qHash(strip.fixture, seed);
}

// The record has one field, the fixture. The count given to expectRecord and the indexes read
// after it have to change together when the engine's struct changes.
StripFixture dco_decode_strip_fixture(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 1);
  return StripFixture{dco_decode_fixture(fields[0])};
}

namespace {

// A synchronous operation given the strip fixture, then the arguments `call` passes after it.
template <typename T, typename Call>
Decoded<T> callWithStrip(LumenLibApiImpl& api, const StripFixture& strip, Call call, ReplyCodec<T> codec) {
  // The strip is encoded inside the closure, so the wire struct is built when the handler runs the
  // call. Holding api and strip by reference is enough because the call is synchronous and the
  // decoded answer exists before this function returns.
  return api.handler().executeSync(SyncCall<T>{
      [&api, &strip, call] { return call(cst_encode_box_autoadd_strip_fixture(api.platform(), strip)); },
      std::move(codec)});
}

// A mapping operation: answers with the new strip fixture or fails with the engine's message.
template <typename... Args>
StripFixture mapping(LumenLibApiImpl& api, const StripFixture& strip, const char* entry_point, Args... args) {
  // Args is deduced from the values passed in and also spells the signature used for the entry
  // point, so the argument types must match the engine function exactly. With three std::int64_t
  // values and one more for the light count, the call takes the strip pointer and four 64-bit
  // integers; an int literal in their place would select a different signature.
  return callWithStrip<StripFixture>(
      api, strip,
      [&api, entry_point, args...](wire_cst_strip_fixture* wire) {
        return api.wire().call<lumen_cobject*(wire_cst_strip_fixture*, Args...)>(entry_point, wire, args...);
      },
      {dco_decode_strip_fixture, decodeEngineError});
}

}  // namespace

wire_cst_strip_fixture* cst_encode_box_autoadd_strip_fixture(LumenLibApiImplPlatform& platform,
                                                             const StripFixture& strip) {
  return platform.encodeBox<wire_cst_strip_fixture>(
      "cst_new_box_autoadd_strip_fixture", strip,
      [&platform](const StripFixture& value, wire_cst_strip_fixture& box) {
        cst_api_fill_to_wire_fixture(platform, value.fixture, box.fixture);
      });
}

StripFixture qxrootApiStripFixtureStripFixtureNewFromFixture(LumenLibApiImpl& api, const Fixture& fixture) {
  // There is no strip to encode yet, so this goes to the handler directly instead of through
  // callWithStrip. The empty second member of the codec means that no engine error is decoded for
  // this operation.
  return api.handler().executeSync(SyncCall<StripFixture>{
      [&api, &fixture] {
        wire_cst_fixture* wire = cst_encode_box_autoadd_fixture(api.platform(), fixture);
        return api.wire().call<lumen_cobject*(wire_cst_fixture*)>(
            "wire__qxroot__api__strip_fixture__strip_fixture_new_from_fixture", wire);
      },
      {dco_decode_strip_fixture, {}}});
}

QString qxrootApiStripFixtureStripFixtureId(LumenLibApiImpl& api, const StripFixture& strip) {
  // The codec has no error decoder, unlike the ones used for mapping changes, since this only
  // reads from the strip.
  return callWithStrip<QString>(api, strip,
                                [&api](wire_cst_strip_fixture* wire) {
                                  return api.wire().call<lumen_cobject*(wire_cst_strip_fixture*)>(
                                      "wire__qxroot__api__strip_fixture__strip_fixture_id", wire);
                                },
                                {dco_decode_String, {}});
}

std::vector<MappedDevice> qxrootApiStripFixtureStripFixtureMappedDevices(LumenLibApiImpl& api,
                                                                         const StripFixture& strip) {
  return callWithStrip<std::vector<MappedDevice>>(
      api, strip,
      [&api](wire_cst_strip_fixture* wire) {
        return api.wire().call<lumen_cobject*(wire_cst_strip_fixture*)>(
            "wire__qxroot__api__strip_fixture__strip_fixture_mapped_devices", wire);
      },
      {dco_decode_list_mapped_device, {}});
}

StripFixture qxrootApiStripFixtureStripFixtureAddDevice(LumenLibApiImpl& api, const StripFixture& strip,
                                                        const FixtureDevice& device, std::uint64_t x,
                                                        std::uint64_t width, bool reversed) {
  // This does not go through mapping() because the device needs encoding too, and that has to
  // happen inside the closure, next to the strip's own encoding. The device is captured by
  // reference, the plain numbers by copy.
  return callWithStrip<StripFixture>(
      api, strip,
      [&api, &device, x, width, reversed](wire_cst_strip_fixture* wire) {
        wire_cst_fixture_device* added = cst_encode_box_autoadd_fixture_device(api.platform(), device);
        // The entry point takes pointer-sized integers, so x and width are cast to match its
        // signature. Where pointers have 32 bits, values above 4294967295 would lose their upper
        // half here.
        return api.wire()
            .call<lumen_cobject*(wire_cst_strip_fixture*, wire_cst_fixture_device*, std::uintptr_t,
                                 std::uintptr_t, bool)>(
                "wire__qxroot__api__strip_fixture__strip_fixture_add_device", wire, added,
                static_cast<std::uintptr_t>(x), static_cast<std::uintptr_t>(width), reversed);
      },
      {dco_decode_strip_fixture, decodeEngineError});
}

StripFixture qxrootApiStripFixtureStripFixtureAdjustMappingSize(LumenLibApiImpl& api,
                                                                const StripFixture& strip, std::int64_t index,
                                                                std::int64_t x, std::int64_t width,
                                                                std::int64_t deviceLightCount) {
  // The order of the arguments after the entry point is the order the engine receives them in. All
  // four have the same type, so the compiler cannot notice two of them being swapped.
  return mapping(api, strip, "wire__qxroot__api__strip_fixture__strip_fixture_adjust_mapping_size", index, x,
                 width, deviceLightCount);
}

StripFixture qxrootApiStripFixtureStripFixtureRemoveDevice(LumenLibApiImpl& api, const StripFixture& strip,
                                                           std::int64_t index) {
  return mapping(api, strip, "wire__qxroot__api__strip_fixture__strip_fixture_remove_device", index);
}

StripFixture qxrootApiStripFixtureStripFixtureReorderDevices(LumenLibApiImpl& api, const StripFixture& strip,
                                                             std::int64_t oldIndex, std::int64_t newIndex) {
  // Old index first, then new index; both go to the engine without a range check here, and an
  // error it reports is decoded by decodeEngineError.
  return mapping(api, strip, "wire__qxroot__api__strip_fixture__strip_fixture_reorder_devices", oldIndex,
                 newIndex);
}

StripFixture qxrootApiStripFixtureStripFixtureSetFlipped(LumenLibApiImpl& api, const StripFixture& strip,
                                                         std::int64_t index, bool flipped) {
  return mapping(api, strip, "wire__qxroot__api__strip_fixture__strip_fixture_set_flipped", index, flipped);
}

QCoro::Task<void> qxrootApiStripFixtureStripFixtureWrite(LumenLibApiImpl& api, const StripFixture& strip) {
  // The entry point returns nothing itself; the outcome arrives through the port, which is why it
  // is the first argument. The returned task yields no value, and dco_decode_unit handles the
  // empty success reply.
  return api.handler().executeNormal(NormalCall<void>{
      [&api, &strip](std::int64_t port) {
        wire_cst_strip_fixture* wire = cst_encode_box_autoadd_strip_fixture(api.platform(), strip);
        api.wire().call<void(std::int64_t, wire_cst_strip_fixture*)>(
            "wire__qxroot__api__strip_fixture__strip_fixture_write", port, wire);
      },
      {dco_decode_unit, decodeEngineError}});
}

// Static counterpart of the members below: it starts from a plain fixture and gives the first
// strip value of an editing chain.
StripFixture StripFixture::newFromFixture(const Fixture& fixture) {
  return qxrootApiStripFixtureStripFixtureNewFromFixture(LumenLib::instance().api(), fixture);
}

QString StripFixture::id() const {
  return qxrootApiStripFixtureStripFixtureId(LumenLib::instance().api(), *this);
}

std::vector<MappedDevice> StripFixture::mappedDevices() const {
  return qxrootApiStripFixtureStripFixtureMappedDevices(LumenLib::instance().api(), *this);
}

StripFixture StripFixture::addDevice(const FixtureDevice& device, std::uint64_t x, std::uint64_t width,
                                     bool reversed) const {
  return qxrootApiStripFixtureStripFixtureAddDevice(LumenLib::instance().api(), *this, device, x, width,
                                                    reversed);
}

StripFixture StripFixture::adjustMappingSize(std::int64_t index, std::int64_t x, std::int64_t width,
                                             std::int64_t deviceLightCount) const {
  return qxrootApiStripFixtureStripFixtureAdjustMappingSize(LumenLib::instance().api(), *this, index, x,
                                                            width, deviceLightCount);
}

StripFixture StripFixture::removeDevice(std::int64_t index) const {
  return qxrootApiStripFixtureStripFixtureRemoveDevice(LumenLib::instance().api(), *this, index);
}

StripFixture StripFixture::reorderDevices(std::int64_t oldIndex, std::int64_t newIndex) const {
  return qxrootApiStripFixtureStripFixtureReorderDevices(LumenLib::instance().api(), *this, oldIndex,
                                                         newIndex);
}

StripFixture StripFixture::setFlipped(std::int64_t index, bool flipped) const {
  return qxrootApiStripFixtureStripFixtureSetFlipped(LumenLib::instance().api(), *this, index, flipped);
}

// Sends exactly the value it is called on. After b = a.removeDevice(0), calling a.write() still
// sends the mapping from before the removal, while b.write() sends the changed one.
QCoro::Task<void> StripFixture::write() const {
  return qxrootApiStripFixtureStripFixtureWrite(LumenLib::instance().api(), *this);
}

}  // namespace glowmere::engine
