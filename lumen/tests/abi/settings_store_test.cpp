/*
 * Drives the engine through its exported wire functions against a temporary data folder. Each
 * call() uses a new port, and record() stores the reply as text under that port, so a test
 * compares plain strings such as "0:null". The fixture shuts the engine down before and after each
 * test, so the store is opened anew in that test's folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "exported.h"
#include "lumen_wire.h"

// The stand-in's settings on disk: written through the engine's entry points, kept across a stop
// and a start of the engine (which closes and reopens its store), in the folder LUMEN_DATA_DIR names.
namespace {

// The replies posted to each port, in the form "action:payload".
std::mutex repliesMutex;
std::condition_variable repliesSignal;
std::map<std::int64_t, std::string> replies;
// Counts up for the whole process and is not reset between tests, so a late reply cannot pass for
// the answer to another call.
std::int64_t nextPort = 1000;

// Turns a reply into text, arrays recursively. Doubles go through std::to_string with its six
// decimals, so 1280 reads as "1280.000000", and an array of false and "fixture" reads as "[false,
// fixture]".
std::string describe(const lumen_cobject* object) {
  switch (object->kind) {
    case LUMEN_COBJECT_NULL:
      return "null";
    case LUMEN_COBJECT_BOOL:
      return object->value.as_bool ? "true" : "false";
    case LUMEN_COBJECT_INT64:
      return std::to_string(object->value.as_int64);
    case LUMEN_COBJECT_DOUBLE:
      return std::to_string(object->value.as_double);
    case LUMEN_COBJECT_STRING:
      return object->value.as_string;
    case LUMEN_COBJECT_ARRAY: {
      std::string text = "[";
      for (intptr_t i = 0; i < object->value.as_array.length; ++i) {
        text += (i > 0 ? ", " : "") + describe(object->value.as_array.values[i]);
      }
      return text + "]";
    }
    default:
      // A kind without a case shows as "?", which makes the comparison fail visibly.
      return "?";
  }
}

bool record(std::int64_t port, lumen_cobject* message) {
  std::lock_guard lock(repliesMutex);
  // The content is copied into text before returning, so nothing here points into the engine's
  // message afterwards.
  replies[port] =
      describe(message->value.as_array.values[0]) + ":" + describe(message->value.as_array.values[1]);
  repliesSignal.notify_all();
  return true;
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reading in the name gives each test a folder of its own, so no settings carry
    // over.
    data_ = std::filesystem::temp_directory_path() /
            ("lumen-settings-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The store looks this variable up when it opens, so it is set before the engine gets its
    // first call.
    setenv("LUMEN_DATA_DIR", data_.c_str(), 1);
    library_ = dlopen(LUMEN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    EXPORTED(library_, store_qxh_post_cobject)(&record);
    // An earlier test in the same process may have left the store open elsewhere; closing it makes
    // the next use open the folder set above.
    call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__initialize__shutdown_engine));
  }

  void TearDown() override {
    // The engine is stopped first, so its database file is closed before the folder is removed.
    call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__initialize__shutdown_engine));
    unsetenv("LUMEN_DATA_DIR");
    std::filesystem::remove_all(data_);
  }

  // Calls an entry point that takes the reply port and `args`, and waits for its reply.
  template <typename... Args>
  std::string call(void (*entry)(std::int64_t, Args...), Args... args) {
    const std::int64_t port = nextPort++;
    // No lock is held during the call: record() takes the same mutex, so a reply posted on this
    // thread would deadlock.
    entry(port, args...);
    std::unique_lock lock(repliesMutex);
    repliesSignal.wait_for(lock, std::chrono::seconds(5), [port] { return replies.contains(port); });
    // When no reply came in five seconds, the lookup adds an empty string, which matches none of
    // the expected texts.
    return replies[port];
  }

  // Copies the bytes into a list allocated by the library. The count carries the length and no
  // terminator is added: "fixture" gives a list of 7.
  wire_cst_list_prim_u_8_strict* text(const std::string& value) {
    auto* list =
        EXPORTED(library_, qxbgen_glowmere_cst_new_list_prim_u_8_strict)(static_cast<int32_t>(value.size()));
    std::copy(value.begin(), value.end(), list->ptr);
    return list;
  }

  std::filesystem::path data_;
  void* library_ = nullptr;
};

TEST_F(SettingsStore, KeepsTheSettingsAcrossAStopAndAStartOfTheEngine) {
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__initialize__initialize_engine)),
            "0:null");
  // Nothing has been written in the new folder yet, so this reads the default window size.
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__ui__ui_config_read)),
            "0:[1280.000000, 720.000000]");

  auto* config = EXPORTED(library_, qxbgen_glowmere_cst_new_box_autoadd_ui_config)();
  EXPECT_EQ(config->window_width, 0.0F) << "allocated zero-filled";
  // 1024.5 has an exact float form, so it comes back as exactly "1024.500000" after being stored
  // and read.
  config->window_width = 1024.5F;
  config->window_height = 600.0F;
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__ui__ui_config_write), config),
            "0:null");
  auto* state = EXPORTED(library_, qxbgen_glowmere_cst_new_box_autoadd_onboarding_state)();
  EXPECT_EQ(state->step, nullptr) << "allocated zero-filled";
  // Only the step is set; the rest keeps its zero fill, which shows as the false in the reply read
  // after the restart.
  state->step = text("fixture");
  EXPECT_EQ(
      call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__onboarding__write_onboarding_state), state),
      "0:null");
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__app_releases__acknowledge_release)),
            "0:null");

  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__initialize__shutdown_engine)),
            "0:null");
  // Shows that the store really used the test's folder and not the user's own data.
  EXPECT_TRUE(std::filesystem::exists(data_ / "lumen.sqlite3"));
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__initialize__initialize_engine)),
            "0:null");

  // Both sizes differ from the defaults read at the start, so falling back to defaults after the
  // restart would fail here.
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__ui__ui_config_read)),
            "0:[1024.500000, 600.000000]");
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__onboarding__read_onboarding_state)),
            "0:[false, fixture]");
  // The acknowledgement made before the stop must have been kept, or the release would count as
  // new again.
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__app_releases__is_new_release)),
            "0:false");
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__engine_status__get_engine_status)),
            "0:[1]");
}

TEST_F(SettingsStore, ListAllocatorsSetTheCountAndTreatANegativeOneAsEmpty) {
  auto* keys = EXPORTED(library_, qxbgen_glowmere_cst_new_list_key)(3);
  EXPECT_EQ(keys->len, 3);
  // The last of the three elements is checked, so the zero fill must reach the end of the list.
  EXPECT_EQ(keys->ptr[2].interpolation.tag, 0);
  auto* none = EXPORTED(library_, qxbgen_glowmere_cst_new_list_prim_u_8_strict)(-4);
  EXPECT_EQ(none->len, 0);
  // Handed over, as every argument tree is, so the engine frees them.
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__testing__echo_wire),
                 int32_t{LUMEN_WIRE_LIST_KEY}, static_cast<void*>(keys)),
            "0:[[0.000000, 0.000000, [0, 0.000000]], [0.000000, 0.000000, [0, 0.000000]], "
            "[0.000000, 0.000000, [0, 0.000000]]]");
  // The list type travels as a number beside an untyped pointer, so the two must agree. The casts
  // give the arguments exactly the entry's parameter types, as call() deduces Args from both and
  // rejects a mismatch.
  EXPECT_EQ(call(EXPORTED(library_, qxbgen_glowmere_wire__qxroot__api__testing__echo_wire),
                 int32_t{LUMEN_WIRE_LIST_PRIM_U_8_STRICT}, static_cast<void*>(none)),
            "0:[]");
}

}  // namespace
