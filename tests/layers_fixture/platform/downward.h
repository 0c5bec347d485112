#include "core/json.h"
#include <QString>
