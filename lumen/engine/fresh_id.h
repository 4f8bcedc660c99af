#pragma once

#include <string>

namespace lumen {

// A random identifier in the 8-4-4-4-12 hexadecimal form, unique in practice.
std::string freshId();

}  // namespace lumen
