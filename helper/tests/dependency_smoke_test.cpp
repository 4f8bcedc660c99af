#include <gtest/gtest.h>
#include <miniz.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <zlib.h>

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

TEST(HelperDependencies, LibsodiumStartsAndLibcryptoSha256OfAbcMatchesTheKnownDigest) {
  ASSERT_TRUE(hoistwarden::platform::InitializeSodium());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const char* input = "abc";
  ASSERT_EQ(EVP_Digest(input, std::strlen(input), digest.data(), &length, EVP_sha256(), nullptr), 1);
  EXPECT_EQ(ToHex(digest.data(), length), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HelperDependencies, MinizCrc32MatchesTheCheckValueAndZlib) {
  const std::string check = "123456789";
  const auto* bytes = reinterpret_cast<const unsigned char*>(check.data());
  EXPECT_EQ(mz_crc32(MZ_CRC32_INIT, bytes, check.size()), 0xCBF43926u);
  // Resumed from a running value, as miniz feeds an entry chunk by chunk.
  EXPECT_EQ(mz_crc32(mz_crc32(MZ_CRC32_INIT, bytes, 4), bytes + 4, check.size() - 4),
            crc32_z(0, bytes, check.size()));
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
