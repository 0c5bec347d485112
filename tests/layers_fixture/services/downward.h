#include "core/json.h"
#include "models/record.h"
#include "platform/clock.h"
