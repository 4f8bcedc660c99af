/*
 * Builds the message objects an engine would post, controls the fake engine library's state and
 * runs the event loop while a test waits. The CObjects builders all go through one node allocator
 * that appends to a deque, so pointers already handed out stay valid as more nodes are added;
 * arrays, strings and bytes sit in deques of their own for the same reason. The failure helpers
 * turn exceptions into recorded test failures or plain text a test can compare.
 */
#include "bridge/bridge_test_support.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <thread>

#include "bridge/external_library.h"
#include "lumen_content_hash.h"

namespace glowmere::engine::testing {

lumen_cobject* CObjects::node(std::int32_t kind) {
  lumen_cobject& object = nodes_.emplace_back();
  object.kind = kind;
  return &object;
}

lumen_cobject* CObjects::null() {
  return node(LUMEN_COBJECT_NULL);
}

lumen_cobject* CObjects::integer(std::int64_t value) {
  lumen_cobject* object = node(LUMEN_COBJECT_INT64);
  object->value.as_int64 = value;
  return object;
}

lumen_cobject* CObjects::integer32(std::int32_t value) {
  lumen_cobject* object = node(LUMEN_COBJECT_INT32);
  object->value.as_int32 = value;
  return object;
}

lumen_cobject* CObjects::real(double value) {
  lumen_cobject* object = node(LUMEN_COBJECT_DOUBLE);
  object->value.as_double = value;
  return object;
}

lumen_cobject* CObjects::boolean(bool value) {
  lumen_cobject* object = node(LUMEN_COBJECT_BOOL);
  object->value.as_bool = value;
  return object;
}

lumen_cobject* CObjects::text(const std::string& value) {
  lumen_cobject* object = node(LUMEN_COBJECT_STRING);
  // The pointer is taken from the stored copy, not the argument. A short string may keep its
  // characters inside the string object itself, so the stored object must never move.
  object->value.as_string = texts_.emplace_back(value).data();
  return object;
}

lumen_cobject* CObjects::list(std::initializer_list<lumen_cobject*> elements) {
  return list(std::vector<lumen_cobject*>(elements));
}

lumen_cobject* CObjects::list(const std::vector<lumen_cobject*>& elements) {
  std::vector<lumen_cobject*>& kept = arrays_.emplace_back(elements);
  lumen_cobject* object = node(LUMEN_COBJECT_ARRAY);
  object->value.as_array.length = static_cast<intptr_t>(kept.size());
  object->value.as_array.values = kept.data();
  return object;
}

lumen_cobject* CObjects::ofKind(std::int32_t kind) {
  return node(kind);
}

lumen_cobject* CObjects::typed(std::int32_t kind, const void* values, std::size_t count, std::size_t size) {
  const auto* first = static_cast<const std::uint8_t*>(values);
  // The count is in elements but the copy is in bytes: three floats give 12 kept bytes, while the
  // node's length stays 3.
  std::vector<std::uint8_t>& kept = bytes_.emplace_back(first, first + count * size);
  lumen_cobject* object = node(LUMEN_COBJECT_TYPED_DATA);
  object->value.as_typed_data.kind = kind;
  object->value.as_typed_data.length = static_cast<intptr_t>(count);
  object->value.as_typed_data.values = kept.data();
  return object;
}

lumen_cobject* CObjects::float32s(const std::vector<float>& values) {
  return typed(LUMEN_TYPED_DATA_FLOAT32, values.data(), values.size(), sizeof(float));
}

lumen_cobject* CObjects::uint64s(const std::vector<std::uint64_t>& values) {
  return typed(LUMEN_TYPED_DATA_UINT64, values.data(), values.size(), sizeof(std::uint64_t));
}

lumen_cobject* CObjects::reply(std::int64_t action, lumen_cobject* payload) {
  return list({integer(action), payload});
}

FakeLumenState& freshFakeState() {
  // Opening the same file again yields the instance already loaded, so the state written here is
  // shared with other users of it. The handle is not closed, which keeps the returned reference
  // valid.
  void* library = dlopen(FAKE_LUMEN_DIR "/liblumen_lib.so", RTLD_NOW | RTLD_LOCAL);
  auto* state = static_cast<FakeLumenState*>(dlsym(library, "fake_lumen_state"));
  *state = FakeLumenState{};
  // Must follow the reset, which overwrites the whole state including this field.
  state->content_hash = ::lumen::kLumenContentHash;
  return *state;
}

LibraryDirScope::LibraryDirScope(const char* folder) {
  qputenv(kLumenLibraryDirVariable, folder);
}

// Removes the variable rather than restoring an earlier value, so scopes must not be nested.
LibraryDirScope::~LibraryDirScope() {
  qunsetenv(kLumenLibraryDirVariable);
}

bool postFromEngineThread(const FakeLumenState& state, std::int64_t port, lumen_cobject* message) {
  bool accepted = false;
  std::thread engine([&] { accepted = state.post(port, message); });
  // The join lets the lambda capture locals by reference and makes its write to the result visible
  // here.
  engine.join();
  return accepted;
}

bool spinUntil(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, kSpinLimitMs);
}

void expectNotInitialised(const NamedCalls& calls) {
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "called";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), messages::notInitialised());
    }
  }
}

QString failureMessage(const std::exception_ptr& failure) {
  if (!failure) {
    return {};
  }
  try {
    std::rethrow_exception(failure);
  } catch (const BridgeException& error) {
    // Taken before the general handler so that the bridge's own QString message is used rather
    // than what().
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

}  // namespace glowmere::engine::testing
