#include "platform/system_info.h"

#include "build_info.h"

#include <QRandomGenerator>

namespace morvane {

QByteArray SystemRandomSource::bytes(int count) {
    QByteArray out(count, '\0');
    // QRandomGenerator::system() reads the OS's secure source (getrandom, BCryptGenRandom).
    for (char& c : out)
        c = char(QRandomGenerator::system()->bounded(256));
    return out;
}

PackageInfo PackageInfo::current() {
    return {QString::fromLatin1(build::kVersionName), QString::fromLatin1(build::kBuildNumber)};
}

} // namespace morvane
