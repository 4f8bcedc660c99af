// Checks every include of every file of every layer of the table the build writes against the layers
// and the list of outside headers (see include_check.h). Exit status 1 when it names an include.
//   layer_check <repository> <table> <outside-headers>
#include <exception>
#include <filesystem>
#include <iostream>

#include "include_check.h"
#include "layer_table.h"
#include "outside_headers.h"

int main(int argc, char* argv[]) {
  namespace fs = std::filesystem;
  using glowmere::layers::IncludeCheck;
  using glowmere::layers::LayerTable;
  using glowmere::layers::OutsideHeaders;
  if (argc != 4) {
    std::cerr << "usage: layer_check <repository> <table> <outside-headers>\n";
    return 2;
  }
  try {
    const LayerTable table = LayerTable::read(argv[2]);
    const OutsideHeaders outside = OutsideHeaders::read(argv[3]);
    IncludeCheck check(fs::weakly_canonical(argv[1]), table, outside);
    for (const auto& [file, layers] : table.files()) {
      check.file(file);
    }
    return check.report();
  } catch (const std::exception& failure) {
    std::cerr << "layer_check: " << failure.what() << "\n";
    return 2;
  }
}
