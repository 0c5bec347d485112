#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// Cryptographically secure random bytes.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual QByteArray bytes(int count) = 0;
};

// The operating system's CSPRNG.
class SystemRandomSource final : public RandomSource {
public:
    QByteArray bytes(int count) override;
};

// Version name and build number of this build (from the CMake project).
struct PackageInfo {
    QString versionName;
    QString buildNumber;

    static PackageInfo current();
};

} // namespace morvane
