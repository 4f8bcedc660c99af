#include <sys/types.h>

#include "platform/random_bytes.h"
