#include "ui/screens/servers/list.h"
#include "ui/tray/icon.h"
