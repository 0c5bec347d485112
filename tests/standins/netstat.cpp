// Stand-in for "netstat -e" (see canned_tool.h).
#include "canned_tool.h"

int main(int argc, char** argv) {
    return standin::runCannedTool("NETSTAT", {"-e"}, argc, argv);
}
