#include <QString>

#include LOG_SINK_FORMAT_HEADER
#include "app_version.h"

#include <stringview>
