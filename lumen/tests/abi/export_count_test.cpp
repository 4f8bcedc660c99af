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

// Every export the export table lists, by the symbol it has in the library.
const std::set<std::string> kTableExports{
#define LUMEN_RUNTIME_EXPORT(symbol, result, parameters) #symbol,
#define LUMEN_WIRE_EXPORT(member, result, parameters) "qxbgen_glowmere_" #member,
#define LUMEN_TEST_EXPORT LUMEN_WIRE_EXPORT
#include "lumen_exports.def"
#undef LUMEN_RUNTIME_EXPORT
#undef LUMEN_WIRE_EXPORT
#undef LUMEN_TEST_EXPORT
};

// The names of `names` that `others` does not hold, one per line.
std::string notIn(const std::set<std::string>& names, const std::set<std::string>& others) {
  std::string missing;
  for (const std::string& name : names) {
    if (!others.contains(name)) {
      missing += name + '\n';
    }
  }
  return missing;
}

std::set<std::string> withPrefix(const std::set<std::string>& names, std::string_view prefix) {
  std::set<std::string> selected;
  for (const std::string& name : names) {
    if (name.starts_with(prefix)) {
      selected.insert(name);
    }
  }
  return selected;
}

// The library defines every entry point of the table, and none of the generated prefix that the
// table does not list.
TEST(LumenLibrary, ExportsEveryEntryOfTheExportTableAndNoOther) {
  const std::set<std::string> names = definedExports(LUMEN_LIBRARY_PATH);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(notIn(kTableExports, names), "") << "listed, not exported";
  EXPECT_EQ(notIn(withPrefix(names, "qxbgen_glowmere_"), kTableExports), "") << "exported, not listed";
}

}  // namespace
