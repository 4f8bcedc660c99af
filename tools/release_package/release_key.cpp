/*
 * Loads a release-signing key by decoding the base64 text of its key file into a seed, and throws
 * when libsodium, the file or the seed length is not as needed.
 */
#include "release_package/release_key.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace glowmere_tools {

TestKey ReadReleaseKey(const std::filesystem::path& file) {
  // A repeated call returns 1, so just a negative result counts as failure.
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium cannot start");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read the release key " + file.string());
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The decoder below gets no characters to ignore, so a closing line break would make it fail.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  std::array<char, crypto_sign_SEEDBYTES> seed{};
  std::size_t seedLength = 0;
  // A shorter seed still decodes with result 0, hence the length check.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(seed.data()), seed.size(), text.data(), text.size(),
                        nullptr, &seedLength, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      seedLength != seed.size()) {
    throw std::runtime_error("the release key " + file.string() + " is not a 32-byte seed in base64");
  }
  TestKey key({seed.data(), seed.size()});
  sodium_memzero(seed.data(), seed.size());
  return key;
}

}  // namespace glowmere_tools
