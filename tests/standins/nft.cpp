// Stand-in for nftables' nft program. It appends its process id, its arguments and what it read
// on standard input to MORVANE_NFT_LOG (when set), prints MORVANE_NFT_ERROR on stderr and exits
// with MORVANE_NFT_EXIT (0 when unset). MORVANE_NFT_HANG=1 makes it sleep instead, so that the
// caller's time-out must end it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    const auto env = [](const char* name) { return std::getenv(name); };
    if (const char* log = env("MORVANE_NFT_LOG")) {
        const bool readsInput = argc == 3 && std::string(argv[1]) == "-f" && std::string(argv[2]) == "-";
        const std::string input = readsInput ? std::string(std::istreambuf_iterator<char>(std::cin),
                                                           std::istreambuf_iterator<char>())
                                             : std::string();
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "pid %d\nargs", int(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, " %s", argv[i]);
            std::fprintf(file, "\n%s", input.c_str());
            std::fclose(file);
        }
    }
    if (const char* hang = env("MORVANE_NFT_HANG"); hang && std::string(hang) == "1") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (const char* error = env("MORVANE_NFT_ERROR"))
        std::fputs(error, stderr);
    const char* exitCode = env("MORVANE_NFT_EXIT");
    return exitCode ? std::atoi(exitCode) : 0;
}
