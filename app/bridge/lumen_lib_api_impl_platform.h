#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

#include "bridge/lumen_lib_wire.h"
#include "bridge/lumen_stream.h"
#include "lumen_wire.h"

namespace glowmere::engine {

// The argument encoders: each allocates through the engine's allocators, fills the memory and
// hands it to the engine, which owns it from the call on; nothing here is freed by the app.
//
// A module encodes its records with the shapes below, for example
//   wire_cst_ui_config* cst_encode_box_autoadd_ui_config(LumenLibApiImplPlatform& p, const UIConfig& c) {
//     return p.encodeBox(&LumenLibWire::cst_new_box_autoadd_ui_config, c, cst_api_fill_to_wire_ui_config);
//   }
// where the fill routine stores scalars, encodes texts and lists, fills nested records in place
// and writes a union's tag and then the chosen variant's fields (a record inside a variant is a
// box of its own). The allocator is the symbol table's member, so the structure's type is the
// one the export table gives it.
class LumenLibApiImplPlatform {
 public:
  explicit LumenLibApiImplPlatform(LumenLibWire& wire) : wire_(wire) {}

  // Texts: UTF-8 bytes without a terminating zero; the empty text is a list of 0 bytes. The
  // engine's replies end their texts at a zero byte, so a text holding U+0000 would come back cut
  // there: such a text is refused with a BridgeFailure before anything is allocated for it.
  wire_cst_list_prim_u_8_strict* cst_encode_String(const QString& text);
  // Null for none.
  wire_cst_list_prim_u_8_strict* cst_encode_opt_String(const std::optional<QString>& text);
  // Every text is checked before the list is allocated.
  wire_cst_list_String* cst_encode_list_String(const QStringList& texts);
  wire_cst_list_prim_u_8_strict* cst_encode_list_prim_u_8_strict(const QByteArray& bytes);
  wire_cst_list_prim_i_64_strict* cst_encode_list_prim_i_64_strict(const std::vector<std::int64_t>& values);

  // By-value scalars. 64-bit unsigned and pointer-sized values pass their 64 bits; a 32-bit
  // integer field takes the low 32 bits (values outside its range wrap); a 32-bit real is the
  // nearest one to the application's 64-bit real.
  static std::uint64_t cst_encode_u_64(std::uint64_t value) { return value; }
  static std::int64_t cst_encode_i_64(std::int64_t value) { return value; }
  static std::int32_t cst_encode_i_32(std::int64_t value);
  static float cst_encode_f_32(double value) { return static_cast<float>(value); }
  static double cst_encode_f_64(double value) { return value; }
  static bool cst_encode_bool(bool value) { return value; }
  // Microseconds since 1970-01-01 00:00:00 UTC of the instant, whatever its time zone.
  static std::int64_t cst_encode_Chrono_Utc(const QDateTime& time);
  // Every enum: its position in the declared order.
  template <typename Enum>
  static std::int32_t cst_encode_enum(Enum value) {
    static_assert(std::is_enum_v<Enum>);
    return static_cast<std::int32_t>(value);
  }

  // Scalar boxes: a new cell holding the value; the optional forms are null for none.
  std::int64_t* cst_encode_box_autoadd_i_64(std::int64_t value);
  std::int64_t* cst_encode_opt_box_autoadd_i_64(const std::optional<std::int64_t>& value);
  float* cst_encode_box_autoadd_f_32(double value);
  float* cst_encode_opt_box_autoadd_f_32(const std::optional<double>& value);

  // A stream sink: the decimal digits of its port's number, opening the port on first use.
  template <typename T>
  wire_cst_list_prim_u_8_strict* cst_encode_StreamSink(StreamSink<T>& sink) {
    return cst_encode_String(QString::number(sink.port()));
  }

  // A record or union allocator of the symbol table, and a list allocator given the length.
  template <typename Box>
  using BoxAllocator = ExportSlot<Box*()> LumenLibWire::*;
  template <typename List>
  using ListAllocator = ExportSlot<List*(std::int32_t)> LumenLibWire::*;

  // A new record or union structure from its allocator, filled by `fill(value, box)`.
  template <typename Box, typename Value, typename Fill>
  Box* encodeBox(BoxAllocator<Box> allocator, const Value& value, Fill fill) {
    Box* box = (wire_.*allocator)();
    fill(value, *box);
    return box;
  }

  // Null for none, else encodeBox.
  template <typename Box, typename Value, typename Fill>
  Box* encodeOptBox(BoxAllocator<Box> allocator, const std::optional<Value>& value, Fill fill) {
    return value ? encodeBox(allocator, *value, fill) : nullptr;
  }

  // A new list of the values' length, element i filled in place by `fill(value, element)`.
  template <typename List, typename Range, typename Fill>
  List* encodeList(ListAllocator<List> allocator, const Range& values, Fill fill) {
    List* list = newList(allocator, static_cast<std::size_t>(std::size(values)));
    std::size_t index = 0;
    for (const auto& value : values) {
      fill(value, list->ptr[index++]);
    }
    return list;
  }

  // A map as the list of its entries in iteration order, each a [key, value] record filled by
  // `fill(key, value, element)`.
  template <typename List, typename Entries, typename Fill>
  List* encodeMap(ListAllocator<List> allocator, const Entries& entries, Fill fill) {
    List* list = newList(allocator, static_cast<std::size_t>(std::size(entries)));
    std::size_t index = 0;
    for (const auto& [key, value] : entries) {
      fill(key, value, list->ptr[index++]);
    }
    return list;
  }

 private:
  // The length crosses as a 32-bit count.
  template <typename List>
  List* newList(ListAllocator<List> allocator, std::size_t count) {
    return (wire_.*allocator)(static_cast<std::int32_t>(count));
  }

  LumenLibWire& wire_;
};

}  // namespace glowmere::engine
