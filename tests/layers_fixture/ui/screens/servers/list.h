#include "ui/screens/home/tab.h"
#include "ui/tab_switch.h"
