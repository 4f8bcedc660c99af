#include <gtest/gtest.h>
#include <miniz.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/sodium_runtime.h"

namespace {

std::string ToHex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

TEST(HelperDependencies, Sha256OfAbcMatchesTheKnownDigest) {
  ASSERT_TRUE(hoistwarden::platform::InitializeSodium());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  const char* input = "abc";
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(input), std::strlen(input));
  EXPECT_EQ(ToHex(digest.data(), digest.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HelperDependencies, ZipWrittenInMemoryReadsBackItsEntry) {
  mz_zip_archive writer{};
  ASSERT_TRUE(mz_zip_writer_init_heap(&writer, 0, 0));
  const std::string payload = "hello from the stage";
  ASSERT_TRUE(mz_zip_writer_add_mem(&writer, "app/readme.txt", payload.data(), payload.size(),
                                    MZ_DEFAULT_COMPRESSION));
  void* archive = nullptr;
  size_t archive_size = 0;
  ASSERT_TRUE(mz_zip_writer_finalize_heap_archive(&writer, &archive, &archive_size));

  mz_zip_archive reader{};
  ASSERT_TRUE(mz_zip_reader_init_mem(&reader, archive, archive_size, 0));
  ASSERT_EQ(mz_zip_reader_get_num_files(&reader), 1u);
  size_t extracted_size = 0;
  void* extracted = mz_zip_reader_extract_file_to_heap(&reader, "app/readme.txt", &extracted_size, 0);
  ASSERT_NE(extracted, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(extracted), extracted_size), payload);

  mz_free(extracted);
  mz_zip_reader_end(&reader);
  mz_zip_writer_end(&writer);
  mz_free(archive);
}

}  // namespace
