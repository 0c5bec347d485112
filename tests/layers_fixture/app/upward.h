#include "services/downward.h"
#  include "ui/window.h"
