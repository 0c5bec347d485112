// The INI configuration (--config FILE): the input is the file's content.
#include "core/app_config.h"
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new name per input: QSettings caches a file by name and may not see a rewrite within the
    // same millisecond.
    static int counter = 0;
    const QString path = QDir::temp().filePath(
        QStringLiteral("morvane-fuzz-%1-%2.ini").arg(QCoreApplication::applicationPid()).arg(++counter));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    morvane::fuzz::run([&] { (void)morvane::AppConfig::load(path); });
    QFile::remove(path);
    return 0;
}
