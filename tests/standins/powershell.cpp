// Stand-in for PowerShell running the adapter-statistics script (see canned_tool.h).
#include "canned_tool.h"

int main(int argc, char** argv) {
    return standin::runCannedTool(
        "POWERSHELL",
        {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
         "$s=Get-NetAdapterStatistics -Name 'morvane0' -ErrorAction SilentlyContinue; "
         "if($s){ @{ rx=[int64]$s.ReceivedBytes; tx=[int64]$s.SentBytes } | ConvertTo-Json -Compress }"},
        argc, argv);
}
