/*
 * Copies a message object of the engine into a WireValue that owns its data, so the result does
 * not point into the engine's memory. readMessageObject() chooses by the object's kind and calls
 * itself for the elements of an array. Both forms of typed data share copyTypedData(), which
 * checks the length and pointer before copyElements() copies the numbers. Malformed objects and
 * unknown kinds raise a BridgeFailure.
 */
#include "bridge/message_object_reader.h"

#include <cstring>

#include "bridge/bridge_errors.h"

namespace glowmere::engine {

namespace {

template <typename T>
TypedList copyElements(const uint8_t* values, intptr_t length) {
  std::vector<T> elements(static_cast<std::size_t>(length));
  if (length > 0) {
    // The length counts elements while memcpy counts bytes: 3 values of 16 bits copy 6 bytes.
    std::memcpy(elements.data(), values, elements.size() * sizeof(T));
  }
  return elements;
}

TypedList copyTypedData(int32_t kind, const uint8_t* values, intptr_t length) {
  // The check must come before the cast to std::size_t, where a length of -1 would turn into a
  // huge size. A null pointer is accepted when the length is 0.
  if (length < 0 || (length > 0 && values == nullptr)) {
    throw BridgeFailure(messages::invalidObject());
  }
  switch (kind) {
    case LUMEN_TYPED_DATA_INT8:
      return copyElements<std::int8_t>(values, length);
    case LUMEN_TYPED_DATA_UINT8:
      return copyElements<std::uint8_t>(values, length);
    case LUMEN_TYPED_DATA_INT16:
      return copyElements<std::int16_t>(values, length);
    case LUMEN_TYPED_DATA_UINT16:
      return copyElements<std::uint16_t>(values, length);
    case LUMEN_TYPED_DATA_INT32:
      return copyElements<std::int32_t>(values, length);
    case LUMEN_TYPED_DATA_UINT32:
      return copyElements<std::uint32_t>(values, length);
    case LUMEN_TYPED_DATA_INT64:
      return copyElements<std::int64_t>(values, length);
    case LUMEN_TYPED_DATA_UINT64:
      return copyElements<std::uint64_t>(values, length);
    case LUMEN_TYPED_DATA_FLOAT32:
      return copyElements<float>(values, length);
    case LUMEN_TYPED_DATA_FLOAT64:
      return copyElements<double>(values, length);
    default:
      throw BridgeFailure(messages::invalidTypedDataType(kind));
  }
}

// Gives external typed data back to its owner however the copy went.
class ReleaseGuard {
 public:
  // Keeps a reference only, so the object must outlive the guard.
  explicit ReleaseGuard(const lumen_cobject& object) : object_(object) {}
  ~ReleaseGuard() {
    const auto& external = object_.value.as_external_typed_data;
    // Without a release function there is nothing to call, and the data is left as it is.
    if (external.release != nullptr) {
      external.release(external.length, external.owner);
    }
  }
  ReleaseGuard(const ReleaseGuard&) = delete;
  ReleaseGuard& operator=(const ReleaseGuard&) = delete;

 private:
  const lumen_cobject& object_;
};

}  // namespace

WireValue readMessageObject(const lumen_cobject* object) {
  if (object == nullptr) {
    throw BridgeFailure(messages::invalidObject());
  }
  switch (object->kind) {
    case LUMEN_COBJECT_NULL:
      return {};
    case LUMEN_COBJECT_BOOL:
      return {object->value.as_bool};
    case LUMEN_COBJECT_INT32:
      // Widened to 64 bits, so both integer kinds reach the decoders as std::int64_t.
      return {std::int64_t{object->value.as_int32}};
    case LUMEN_COBJECT_INT64:
      return {std::int64_t{object->value.as_int64}};
    case LUMEN_COBJECT_DOUBLE:
      return {object->value.as_double};
    case LUMEN_COBJECT_STRING:
      if (object->value.as_string == nullptr) {
        throw BridgeFailure(messages::invalidObject());
      }
      // The text carries no length, so it is read up to its terminating zero byte.
      return {QString::fromUtf8(object->value.as_string)};
    case LUMEN_COBJECT_ARRAY: {
      const auto& array = object->value.as_array;
      // An empty array may come with a null pointer; a negative length is refused before it is
      // used as a size.
      if (array.length < 0 || (array.length > 0 && array.values == nullptr)) {
        throw BridgeFailure(messages::invalidObject());
      }
      WireList elements;
      elements.reserve(static_cast<std::size_t>(array.length));
      for (intptr_t i = 0; i < array.length; ++i) {
        // A null element is refused by the call's own first check, and a failure in one element
        // gives up the whole array.
        elements.push_back(readMessageObject(array.values[i]));
      }
      return {std::move(elements)};
    }
    case LUMEN_COBJECT_TYPED_DATA: {
      const auto& typed = object->value.as_typed_data;
      return {copyTypedData(typed.kind, typed.values, typed.length)};
    }
    case LUMEN_COBJECT_EXTERNAL_TYPED_DATA: {
      // Made before the copy, so a refused kind or length still releases the data. The returned
      // value is built before the guard's destructor runs, so the bytes are copied by the time
      // their owner gets them back.
      ReleaseGuard release(*object);
      const auto& external = object->value.as_external_typed_data;
      return {copyTypedData(external.kind, external.data, external.length)};
    }
    default:
      throw BridgeFailure(messages::invalidDataType(object->kind));
  }
}

}  // namespace glowmere::engine
