#pragma once

#include "core/error.h"
#include "platform/desktop_notifier.h"
#include "platform/device_info.h"
#include "platform/secret_store.h"
#include "platform/system_info.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>

namespace morvane::test {

// A secret store that keeps everything in memory. With `durable` false it acts like a store with
// no secret service behind it: what it is given lasts for this run only.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        values.insert(key, value);
        co_return durable;
    }
    QCoro::Task<> remove(QString key) override {
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
    bool durable = true;
};

// A desktop that shows every notice: each kept as "title: text".
class FakeDesktopNotifier final : public DesktopNotifier {
public:
    void show(const QString& title, const QString& text) override {
        shown.append(title + QStringLiteral(": ") + text);
    }
    QStringList shown;
};

// Something a test opens when it is ready: a double waits on it to answer late.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() {
        m_open = true;
        emit opened();
    }
    QCoro::Task<> wait() {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();

private:
    bool m_open = false;
};

// The native device-information channel: fails like a desktop unless the test gives an answer.
class FakeDeviceInfoChannel final : public DeviceInfoChannel {
public:
    QCoro::Task<std::optional<QVariantMap>> getDeviceInfo() override {
        ++calls;
        if (holdFirstAnswer && calls == 1)
            co_await holdFirstAnswer->wait();
        if (!answer)
            throw Error(QStringLiteral("MissingPluginException(No implementation found)"));
        co_return std::optional<QVariantMap>(*answer); // a copy: co_return of an lvalue moves it
    }

    std::optional<QVariantMap> answer;
    int calls = 0;
    // The first call answers only when this gate opens (a native side that is slow once).
    Gate* holdFirstAnswer = nullptr;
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
