#include "app/upward.h"
#include "core/json.h"
