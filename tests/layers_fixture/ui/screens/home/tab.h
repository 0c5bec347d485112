#include "ui/dialogs/gate.h"
#include "ui/navigator.h"
#include "ui/screens/home/tab_state.h"
