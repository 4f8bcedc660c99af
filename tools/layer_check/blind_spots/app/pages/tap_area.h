#pragma once

#include "data/app_events.h"
