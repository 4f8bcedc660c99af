/*
 * Reduces a path to one spelling as text alone: "/opt/x/../app/" becomes "/opt/app/", then
 * "/opt/app".
 */
#include "core/helper_locator_path.h"

#include <filesystem>

namespace hoistwarden::core {

std::string NormalizeHelperLocatorPath(std::string path) {
  std::string normal = std::filesystem::path(std::move(path)).lexically_normal().native();
  while (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
  }
  return normal;
}

}  // namespace hoistwarden::core
