// Checks every include of every file of every layer of the table the build writes against the layers
// and the list of outside headers (see include_check.h). Exit status 1 when it names an include.
//   layer_check <repository> <table> <outside-headers> [<plants>]
// <plants>: a folder of files planted into the repository for a self-test, and its layers.txt, table
// lines that give them to layers.
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "include_check.h"
#include "layer_table.h"
#include "outside_headers.h"

int main(int argc, char* argv[]) {
  namespace fs = std::filesystem;
  using glowmere::layers::IncludeCheck;
  using glowmere::layers::LayerTable;
  using glowmere::layers::OutsideHeaders;
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: layer_check <repository> <table> <outside-headers> [<plants>]\n";
    return 2;
  }
  try {
    std::vector<fs::path> tables{argv[2]};
    const fs::path plants = argc == 5 ? fs::weakly_canonical(argv[4]) : fs::path();
    if (!plants.empty()) tables.push_back(plants / "layers.txt");
    const LayerTable table = LayerTable::read(tables);
    const OutsideHeaders outside = OutsideHeaders::read(argv[3]);
    IncludeCheck check(fs::weakly_canonical(argv[1]), plants, table, outside);
    for (const auto& [file, layers] : table.files()) {
      check.file(file);
    }
    return check.report();
  } catch (const std::exception& failure) {
    std::cerr << "layer_check: " << failure.what() << "\n";
    return 2;
  }
}
