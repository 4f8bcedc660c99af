/*
 * Pins down DecodeBase64Strict with two tables: texts that must decode to exact bytes, and texts
 * that must raise one particular message. Checking the message shows which rule refused a text.
 */
#include "core/base64_strict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "core/release_descriptor_messages.h"
#include "error_message_capture.h"

namespace hoistwarden {
namespace {

namespace msg = descriptor_message;
using testing_support::JsonErrorMessage;

using Bytes = std::vector<std::uint8_t>;

TEST(Base64Strict, DecodesCanonicalTexts) {
  struct Row {
    const char* text;
    Bytes bytes;
  };
  // The rows cover both padding lengths and none. "+/+/" is 62, 63, 62, 63, whose 24 bits regroup
  // as fb ff bf.
  const Row rows[] = {
      {"AA==", {0x00}},
      {"/w==", {0xff}},
      {"AAE=", {0x00, 0x01}},
      {"//8=", {0xff, 0xff}},
      {"AAEC", {0x00, 0x01, 0x02}},
      {"+/+/", {0xfb, 0xff, 0xbf}},
      {"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
      {"Zm9vYmE=", {'f', 'o', 'o', 'b', 'a'}},
      {"Zm9vYg==", {'f', 'o', 'o', 'b'}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DecodeBase64Strict(row.text), row.bytes);
  }
}

TEST(Base64Strict, RefusesEveryNonCanonicalForm) {
  struct Row {
    // A std::string, since one row contains a NUL; its explicit length 4 keeps the text from
    // ending at two characters and failing on length instead.
    std::string text;
    std::string_view message;
  };
  // The last four rows have nonzero leftover bits: in "AB==" B is 000001, and its low four bits
  // belong to no byte.
  const Row rows[] = {
      {"", msg::kBase64Length},
      {"AAE", msg::kBase64Length},
      {"AA=", msg::kBase64Length},
      {"AAECAw", msg::kBase64Length},
      {"AA==AAEC", msg::kBase64Padding},
      {"AAE=AAEC", msg::kBase64Padding},
      {"AA=A", msg::kBase64Padding},
      {"=AAA", msg::kBase64Padding},
      {"A===", msg::kBase64Padding},
      {"====", msg::kBase64Padding},
      {"AA-_", msg::kBase64Byte},
      {"AA_=", msg::kBase64Byte},
      {"AA\nA", msg::kBase64Byte},
      {"AA A", msg::kBase64Byte},
      {std::string("AA\0A", 4), msg::kBase64Byte},
      {"AB==", msg::kBase64PaddingBits},
      {"AP==", msg::kBase64PaddingBits},
      {"AAF=", msg::kBase64PaddingBits},
      {"AAG=", msg::kBase64PaddingBits},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(JsonErrorMessage([&] { DecodeBase64Strict(row.text); }), row.message);
  }
}

}  // namespace
}  // namespace hoistwarden
