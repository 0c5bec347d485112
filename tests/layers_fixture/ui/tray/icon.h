#include "ui/components/flag.h"
#include "ui/screens/home/tab.h"
#include "ui/shell/menu.h"
