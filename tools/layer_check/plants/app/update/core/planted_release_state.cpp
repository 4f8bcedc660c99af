#include "../controller/update_state.h"
