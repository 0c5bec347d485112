#pragma once

// Shared body of the stand-ins for the Windows tools that report traffic counters. Each prints
// what the test put in MORVANE_<TOOL>_OUTPUT and exits with MORVANE_<TOOL>_EXIT (0 when unset).
// MORVANE_<TOOL>_HANG=1 makes it sleep instead (the caller's time-out must end it);
// MORVANE_<TOOL>_LOG names a file to which it appends its name once started, so a test can see
// which tools ran and in what order. Called with any other command line, it exits with 64.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace standin {

inline const char* env(const std::string& name) {
    return std::getenv(name.c_str());
}

inline int runCannedTool(const std::string& tool, const std::vector<std::string>& expected, int argc,
                         char** argv) {
    const std::string prefix = "MORVANE_" + tool + "_";
    if (const char* log = env(prefix + "LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", tool.c_str());
            std::fclose(file);
        }
    }
    std::vector<std::string> given(argv + 1, argv + argc);
    if (given != expected) {
        std::fprintf(stderr, "unexpected arguments\n");
        return 64;
    }
    if (const char* hang = env(prefix + "HANG"); hang && std::string(hang) == "1") {
        // Long enough for any time-out under test, short enough not to linger if nobody kills it.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (const char* output = env(prefix + "OUTPUT"))
        std::fputs(output, stdout);
    std::fflush(stdout);
    const char* exitCode = env(prefix + "EXIT");
    return exitCode ? std::atoi(exitCode) : 0;
}

} // namespace standin
