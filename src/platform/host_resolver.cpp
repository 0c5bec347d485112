/*
 * Resolves a host name through QHostInfo as an awaitable task. A receiver object living in the
 * coroutine turns the lookup's callback into a signal that the coroutine waits for.
 */
#include "platform/host_resolver.h"

#include "core/error.h"

#include <QCoroSignal>
#include <QHostInfo>
#include <QObject>
#include <memory>

namespace morvane {

namespace {

// Receives one lookup's answer; the lookup is abandoned when it goes.
class LookupReceiver : public QObject {
    Q_OBJECT
public:
    void take(const QHostInfo& info) {
        // Stored before the signal, because the signal resumes the coroutine that reads it.
        answer = info;
        emit answered();
    }
    QHostInfo answer;

signals:
    void answered();
};

} // namespace

QCoro::Task<QList<QHostAddress>> SystemHostResolver::lookup(QString host) {
    // An address given as text is returned at once, with no lookup.
    if (QHostAddress literal; literal.setAddress(host))
        co_return QList<QHostAddress>{literal};
    auto receiver = std::make_unique<LookupReceiver>();
    auto answered = qCoro(receiver.get(), &LookupReceiver::answered); // listening before the lookup
    QHostInfo::lookupHost(host, receiver.get(), &LookupReceiver::take);
    co_await std::move(answered);
    const QHostInfo info = receiver->answer;
    // An empty address list counts as a failure too, so a successful result holds at least one
    // address.
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw Error(QStringLiteral("cannot resolve ") + host + QStringLiteral(": ") +
                    (info.errorString().isEmpty() ? QStringLiteral("no address") : info.errorString()));
    co_return info.addresses();
}

} // namespace morvane

#include "host_resolver.moc"
