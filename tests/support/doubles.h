#pragma once

#include "core/error.h"
#include "platform/device_info.h"
#include "platform/secret_store.h"
#include "platform/system_info.h"

#include <QHash>

namespace morvane::test {

// A secret store that keeps everything in memory and counts its calls.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
};

// The native device-information channel: fails like a desktop unless the test gives an answer.
class FakeDeviceInfoChannel final : public DeviceInfoChannel {
public:
    QCoro::Task<std::optional<QVariantMap>> getDeviceInfo() override {
        ++calls;
        if (!answer)
            throw Error(QStringLiteral("MissingPluginException(No implementation found)"));
        co_return std::optional<QVariantMap>(*answer); // a copy: co_return of an lvalue moves it
    }

    std::optional<QVariantMap> answer;
    int calls = 0;
};

// Predictable "random" bytes: 0x00, 0x01, ... so ids are known in advance.
class CountingRandomSource final : public RandomSource {
public:
    QByteArray bytes(int count) override {
        QByteArray out(count, '\0');
        for (int i = 0; i < count; ++i)
            out[i] = char(m_next++);
        return out;
    }

private:
    quint8 m_next = 0;
};

} // namespace morvane::test
