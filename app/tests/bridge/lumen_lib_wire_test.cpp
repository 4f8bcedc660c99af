#include <cstdint>
#include <type_traits>

#include "bridge/lumen_lib_wire.h"
#include "lumen_wire.h"

namespace glowmere::engine {
namespace {

using SceneRead = decltype(LumenLibWire::wire__qxroot__api__scene__scene_read);
using StripAddDevice = decltype(LumenLibWire::wire__qxroot__api__strip_fixture__strip_fixture_add_device);

// Checked when this file compiles. The symbol table's pointer types are the ones the export table declares
// the exports with.
static_assert(
    std::is_same_v<SceneRead::Pointer, decltype(&qxbgen_glowmere_wire__qxroot__api__scene__scene_read)>);
static_assert(
    std::is_same_v<StripAddDevice::Pointer,
                   decltype(&qxbgen_glowmere_wire__qxroot__api__strip_fixture__strip_fixture_add_device)>);

// An argument passes only as the table's type: widening is fine, narrowing and another record's
// pointer are not.
static_assert(std::is_invocable_v<SceneRead&, std::int64_t, std::int32_t>);
static_assert(!std::is_invocable_v<SceneRead&, std::int64_t, double>);
static_assert(!std::is_invocable_v<SceneRead&, std::int64_t>);
static_assert(std::is_invocable_v<StripAddDevice&, wire_cst_strip_fixture*, wire_cst_fixture_device*,
                                  std::uint64_t, std::uint64_t, bool>);
static_assert(!std::is_invocable_v<StripAddDevice&, wire_cst_fixture*, wire_cst_fixture_device*,
                                   std::uint64_t, std::uint64_t, bool>);
static_assert(!std::is_invocable_v<StripAddDevice&, wire_cst_strip_fixture*, wire_cst_fixture_device*,
                                   std::int64_t, std::uint64_t, bool>);

}  // namespace
}  // namespace glowmere::engine
