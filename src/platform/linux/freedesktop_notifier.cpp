/*
 * Sends desktop notices over D-Bus to the freedesktop notification service, one at a time. show
 * queues a notice and pump drains the queue through send, which asks readsMarkup how to write the
 * body and then calls Notify. A notice that cannot be sent goes through failed to the log and the
 * fallback, if there is one. The object may be destroyed while a coroutine waits, so each one
 * holds a QPointer to it and tests that before touching a member again.
 */
#include "platform/linux/freedesktop_notifier.h"

#include "core/logger.h"

#include <QCoroDBusPendingReply>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QPointer>

namespace morvane {

namespace {

// The "image-data" hint: raw RGBA pixels, (iiibiiay) on the wire.
struct NoticeImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray pixels;
};

// The order and types written here form the wire signature, so a field cannot be moved or retyped
// without breaking the hint; the reading operator below must follow the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const NoticeImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.pixels;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs both directions, although this class only sends images.
const QDBusArgument& operator>>(const QDBusArgument& argument, NoticeImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace morvane

Q_DECLARE_METATYPE(morvane::NoticeImage)

namespace morvane {

namespace {

// Markup in the body is read by services that say so; a backend's text (a server's name) must
// show as written there.
QString escapedMarkup(const QString& text) {
    // One pass over the original text, so the ampersand of an entity just added is not escaped a
    // second time.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(FreedesktopNotifier::kService, FreedesktopNotifier::kPath,
                                          FreedesktopNotifier::kInterface, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, NotifierIdentity identity, Logger& logger,
                                         QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_identity(std::move(identity)), m_logger(logger) {
    // Must come before send puts a NoticeImage into the hints: QtDBus cannot marshal an
    // unregistered type. Registering again for another notifier does no harm.
    qDBusRegisterMetaType<NoticeImage>();
    // This format has four 8-bit channels in R, G, B, A byte order, which is what the fixed values
    // in send declare.
    if (!m_identity.icon.isNull())
        m_identity.icon = m_identity.icon.convertToFormat(QImage::Format_RGBA8888);
}

void FreedesktopNotifier::show(const QString& title, const QString& text) {
    m_queue.enqueue({title, text});
    // A pump that is already running will reach the new notice in its loop; a second one would put
    // two Notify calls in flight and mix up m_lastId.
    if (!m_pumping)
        pump();
}

QCoro::Task<> FreedesktopNotifier::pump() {
    QPointer<FreedesktopNotifier> self(this);
    m_pumping = true;
    while (!m_queue.isEmpty()) {
        const Notice notice = m_queue.dequeue();
        co_await send(notice);
        if (!self)
            co_return;
        // Emitted after each attempt, also one that ended at the fallback, since send's result is
        // not looked at. A connected slot may delete this object, hence the second test.
        emit delivered();
        if (!self)
            co_return;
    }
    m_pumping = false;
}

QCoro::Task<bool> FreedesktopNotifier::readsMarkup() {
    if (m_bodyMarkup)
        co_return *m_bodyMarkup;
    QPointer<FreedesktopNotifier> self(this);
    QDBusPendingReply<QStringList> reply = m_bus.asyncCall(call(QStringLiteral("GetCapabilities")));
    co_await qCoro(reply).waitForFinished();
    // An error counts as no markup for this notice only; m_bodyMarkup stays unset, so the next
    // notice asks again.
    if (!self || reply.isError())
        co_return false;
    m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    co_return *m_bodyMarkup;
}

QCoro::Task<bool> FreedesktopNotifier::send(Notice notice) {
    QPointer<FreedesktopNotifier> self(this);
    if (!m_bus.isConnected()) {
        failed(notice, QStringLiteral("no session bus"));
        co_return false;
    }
    const bool markup = co_await readsMarkup();
    if (!self)
        co_return false;

    QVariantMap hints;
    if (!m_identity.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopEntry);
    if (!m_identity.icon.isNull()) {
        const QImage& icon = m_identity.icon;
        // The row stride lets the service find each row: 64 pixels wide gives 64 * 4 = 256 bytes,
        // and 64 such rows 16384. The QByteArray takes its own copy of the pixels.
        NoticeImage image{icon.width(),
                          icon.height(),
                          int(icon.bytesPerLine()),
                          true,
                          8,
                          4,
                          QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes())};
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    QDBusMessage message = call(QStringLiteral("Notify"));
    // m_lastId goes out as the id to replace, so a new notice takes the place of the last one
    // accepted; 0 asks for a separate notice.
    message << m_identity.appName << m_lastId << m_identity.iconName << notice.title
            << (markup ? escapedMarkup(notice.text) : notice.text) << QStringList() << hints
            << int(-1); // the service's own time on screen
    QDBusPendingReply<uint> reply = m_bus.asyncCall(message);
    co_await qCoro(reply).waitForFinished();
    if (!self)
        co_return false;
    if (reply.isError()) {
        // The service may have gone, or another one taken its place: ask again next time.
        m_lastId = 0;
        m_bodyMarkup.reset();
        failed(notice, reply.error().name() + QStringLiteral(": ") + reply.error().message());
        co_return false;
    }
    m_lastId = reply.value();
    co_return true;
}

void FreedesktopNotifier::failed(const Notice& notice, const QString& why) {
    m_logger.log(QStringLiteral("DESKTOP NOTICE ERROR: the notification service did not take it: ") + why);
    if (m_fallback)
        m_fallback->show(notice.title, notice.text);
}

} // namespace morvane
