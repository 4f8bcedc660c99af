#include "../entry/helper_modes.h"

#include "lumen_content_hash.h"

#include <QString>
