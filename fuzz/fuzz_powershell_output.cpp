// The PowerShell reader of the tunnel adapter's counters: the input is the program's output.
#include "fuzz_support.h"
#include "platform/windows_traffic_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return morvane::fuzz::run([&] {
        (void)morvane::WindowsTrafficStatsService::readPowerShellOutput(morvane::fuzz::bytes(data, size));
    });
}
