// The trailing backslash carries the comment onto the blank line only, so both includes still
// count.
int a; int b; // [x] \

#include "platform/clock.h"
#include "core/json.h"
