#pragma once

#include "platform/clock.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <memory>

namespace morvane {

// The window-wide transient message at the bottom of the window, shown for four seconds and drawn
// above pages and dialogs, so a message outlives the page that showed it.
//
// Two ways to put a message up, as each screen asks:
// - show(text): replaces the message that is showing at once (its four seconds start over with
//   the new text). Messages waiting in the queue keep their turn after it. Most screens and the
//   account dialogs use this.
// - enqueue(text): waits behind the message that is showing and comes up when that one's time is
//   over (or it is dismissed). The sign-in pages use this, and the account deletion for its code
//   request's outcome.
// A blank text is never put up: an empty bar would tell the user nothing for four seconds.
class MessageBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MessageBar belongs to the window")
    // The message showing; kept while the bar hides, so the bar can animate away with it.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    // Rises by one with every message put up, also when it repeats the text before it.
    Q_PROPERTY(int serial READ serial NOTIFY serialChanged)

public:
    static constexpr milliseconds kDuration = 4s;

    explicit MessageBar(Clock& clock, QObject* parent = nullptr);
    ~MessageBar() override;

    QString text() const { return m_text; }
    bool visible() const { return m_visible; }
    int serial() const { return m_serial; }
    // Messages waiting behind the one showing.
    int queued() const { return int(m_queue.size()); }

    Q_INVOKABLE void show(const QString& text);
    void show(const QString& text, milliseconds duration);
    Q_INVOKABLE void enqueue(const QString& text);
    // Takes the showing message down (the user closed it); the next queued one comes up.
    Q_INVOKABLE void dismiss();

signals:
    void textChanged();
    void visibleChanged();
    void serialChanged();

private:
    struct Message {
        QString text;
        milliseconds duration;
    };

    void putUp(const Message& message);
    void next();
    void setText(const QString& text);
    void setVisible(bool visible);

    Clock& m_clock;
    QString m_text;
    bool m_visible = false;
    int m_serial = 0;
    std::deque<Message> m_queue;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace morvane
