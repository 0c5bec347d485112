#pragma once

#include "core/clock.h"
#include "core/error.h"
#include "core/logger.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace morvane::fuzz {

// The fuzzer's bytes without a copy (valid for the call only).
inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A response body as the API client hands it over: text decoded from UTF-8.
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A clock that stands still and never fires: parsers only stamp log lines with it.
class StillClock final : public Clock {
public:
    qint64 nowMs() const override { return 1'750'000'000'000; }
    std::unique_ptr<ClockTimer> singleShot(milliseconds, std::function<void()>) override {
        return std::make_unique<ClockTimer>();
    }
    std::unique_ptr<ClockTimer> periodic(milliseconds, std::function<void()>) override {
        return std::make_unique<ClockTimer>();
    }
};

// A logger writing nowhere, shared by every input of one run.
inline Logger& logger() {
    static StillClock clock;
    static Logger instance(clock);
    return instance;
}

// Runs one parse. The failures a parser documents (morvane::Error) are answers, not findings;
// anything else escapes, and libFuzzer reports the uncaught exception as a crash.
template<typename Parse> int run(Parse&& parse) {
    try {
        parse();
    } catch (const Error&) {
    }
    return 0;
}

} // namespace morvane::fuzz
