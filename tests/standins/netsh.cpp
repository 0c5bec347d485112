// Stand-in for "netsh interface ipv4 show subinterfaces" (see canned_tool.h).
#include "canned_tool.h"

int main(int argc, char** argv) {
    return standin::runCannedTool("NETSH", {"interface", "ipv4", "show", "subinterfaces"}, argc, argv);
}
