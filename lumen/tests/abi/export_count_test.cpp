#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The functions the library defines in its dynamic symbol table, read from the file itself.
std::set<std::string> definedExports(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof(header)) {
    return names;
  }
  std::memcpy(&header, bytes.data(), sizeof(header));
  const auto section = [&bytes, &header](std::size_t index) {
    Elf64_Shdr value;
    std::memcpy(&value, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof(value));
    return value;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) {
      continue;
    }
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + symbols.sh_offset + offset, sizeof(symbol));
      if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC) {
        names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
      }
    }
  }
  return names;
}

std::size_t countStartingWith(const std::set<std::string>& names, std::string_view prefix,
                              std::string_view except = {}) {
  std::size_t count = 0;
  for (const std::string& name : names) {
    if (name.starts_with(prefix) && (except.empty() || name.find(except) == std::string::npos)) {
      ++count;
    }
  }
  return count;
}

TEST(LumenLibrary, ExportsEveryEntryPointTheApplicationUses) {
  const std::set<std::string> names = definedExports(LUMEN_LIBRARY_PATH);
  ASSERT_FALSE(names.empty());
  // The test aids share the operations' prefix under their own module name.
  EXPECT_EQ(countStartingWith(names, "qxbgen_glowmere_wire__qxroot__api__", "__api__testing__"), 109U);
  EXPECT_EQ(countStartingWith(names, "qxbgen_glowmere_cst_new_"), 37U);
  EXPECT_EQ(countStartingWith(names, "qxbgen_glowmere_lumen_arc_"), 2U);
  for (const char* runtime :
       {"qxb_get_lumen_content_hash", "store_qxh_post_cobject", "qxb_init_qxb_qxh_api_dl",
        "qxb_create_shutdown_callback", "qxb_free_wire_sync_lumen2qxh_dco"}) {
    EXPECT_EQ(names.count(runtime), 1U) << runtime;
  }
}

}  // namespace
