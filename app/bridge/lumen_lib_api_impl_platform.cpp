/*
 * Turns the application's values into the structures that the engine's entry points take. Texts
 * and byte arrays end in one byte-list encoder, while other lists go through the header's
 * encodeList with a fill routine for each element. Optional values become a null pointer for none
 * and otherwise take the path of the plain encoder.
 */
#include "bridge/lumen_lib_api_impl_platform.h"

#include <cstring>

#include "bridge/bridge_errors.h"

namespace glowmere::engine {

namespace {

void refuseTextHoldingNul(const QString& text) {
  if (text.contains(QChar(u'\0'))) throw BridgeFailure(messages::textHoldsNul());
}

}  // namespace

wire_cst_list_prim_u_8_strict* LumenLibApiImplPlatform::cst_encode_String(const QString& text) {
  refuseTextHoldingNul(text);
  // The list's length counts UTF-8 bytes, not characters: "é" as one QChar becomes two bytes.
  return cst_encode_list_prim_u_8_strict(text.toUtf8());
}

wire_cst_list_prim_u_8_strict* LumenLibApiImplPlatform::cst_encode_opt_String(
    const std::optional<QString>& text) {
  // Null keeps none apart from the empty text, which is a list of 0 bytes.
  return text ? cst_encode_String(*text) : nullptr;
}

wire_cst_list_String* LumenLibApiImplPlatform::cst_encode_list_String(const QStringList& texts) {
  // A text refused halfway through the filling would leave an allocated list that never reaches
  // the engine, so the whole list is checked first.
  for (const QString& text : texts) refuseTextHoldingNul(text);
  return encodeList(&LumenLibWire::cst_new_list_String, texts,
                    [this](const QString& text, wire_cst_list_prim_u_8_strict*& element) {
                      element = cst_encode_String(text);
                    });
}

wire_cst_list_prim_u_8_strict* LumenLibApiImplPlatform::cst_encode_list_prim_u_8_strict(
    const QByteArray& bytes) {
  auto* list = newList(&LumenLibWire::cst_new_list_prim_u_8_strict, static_cast<std::size_t>(bytes.size()));
  // An empty array skips the copy, so list->ptr is not used when there are no elements.
  if (!bytes.isEmpty()) {
    std::memcpy(list->ptr, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return list;
}

wire_cst_list_prim_i_64_strict* LumenLibApiImplPlatform::cst_encode_list_prim_i_64_strict(
    const std::vector<std::int64_t>& values) {
  return encodeList(&LumenLibWire::cst_new_list_prim_i_64_strict, values,
                    [](std::int64_t value, std::int64_t& element) { element = cst_encode_i_64(value); });
}

std::int32_t LumenLibApiImplPlatform::cst_encode_i_32(std::int64_t value) {
  // Going through unsigned types keeps the low 32 bits: 4294967297 (2^32 + 1) becomes 1, and -1
  // stays -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

std::int64_t LumenLibApiImplPlatform::cst_encode_Chrono_Utc(const QDateTime& time) {
  // QDateTime counts whole milliseconds, so the last three digits are zeros: 1.5 s after the epoch
  // gives 1500, then 1500000.
  return time.toMSecsSinceEpoch() * 1000;
}

std::int64_t* LumenLibApiImplPlatform::cst_encode_box_autoadd_i_64(std::int64_t value) {
  return wire_.cst_new_box_autoadd_i_64(value);
}

std::int64_t* LumenLibApiImplPlatform::cst_encode_opt_box_autoadd_i_64(
    const std::optional<std::int64_t>& value) {
  return value ? cst_encode_box_autoadd_i_64(*value) : nullptr;
}

float* LumenLibApiImplPlatform::cst_encode_box_autoadd_f_32(double value) {
  return wire_.cst_new_box_autoadd_f_32(cst_encode_f_32(value));
}

float* LumenLibApiImplPlatform::cst_encode_opt_box_autoadd_f_32(const std::optional<double>& value) {
  return value ? cst_encode_box_autoadd_f_32(*value) : nullptr;
}

}  // namespace glowmere::engine
