#include "../entry/helper_exit_codes.h"

#include "lumen_content_hash.h"

#include <QString>
