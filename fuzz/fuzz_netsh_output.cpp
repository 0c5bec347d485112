// The netsh reader of the tunnel adapter's counters: the input is the program's output.
#include "fuzz_support.h"
#include "platform/windows_traffic_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)morvane::WindowsTrafficStatsService::readNetshOutput(morvane::fuzz::bytes(data, size));
    return 0;
}
