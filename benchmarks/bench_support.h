#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>

namespace morvane::bench {

// A process's resident size in KiB (this process's when `pid` is 0), from /proc; -1 when unknown.
inline qint64 residentKiB(qint64 pid = 0) {
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

inline double residentMiB(qint64 pid = 0) {
    const qint64 kib = residentKiB(pid);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

// The window's benchmarks draw offscreen with the software renderer, unless told otherwise.
inline void useOffscreenSoftwareQuick() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

// Runs the benchmarks the command line asks for, once the caller has made its application; 1 for
// an argument that is not a benchmark's.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace morvane::bench
