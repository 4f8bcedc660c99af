#pragma once

#include "data/color_conversion.h"
