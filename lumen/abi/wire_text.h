#pragma once

#include <string>

#include "lumen_wire.h"

namespace lumen {

// Reads a text argument and frees it: the engine owns every argument it is handed.
std::string takeText(wire_cst_list_prim_u_8_strict* text);

}  // namespace lumen
