// The command-line parser; the input is the argument list, its arguments separated by NUL bytes.
#include "app/cli_options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments{QStringLiteral("morvane-vpn")};
    for (const QByteArray& piece : morvane::fuzz::bytes(data, size).split('\0'))
        arguments.append(QString::fromUtf8(piece));
    try {
        (void)morvane::CliInvocation::parse(arguments);
    } catch (const morvane::UsageError&) {
    }
    return 0;
}
