/*
 * Shows one message at a time. Both show and enqueue lead to putUp, which starts a timer; its
 * expiry, like dismiss, runs next, which brings up the front of the queue or hides the bar.
 */
#include "ui/message_bar.h"

namespace morvane {

MessageBar::MessageBar(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

MessageBar::~MessageBar() = default;

void MessageBar::show(const QString& text) {
    show(text, kDuration);
}

void MessageBar::show(const QString& text, milliseconds duration) {
    if (text.trimmed().isEmpty())
        return;
    putUp({text, duration});
}

void MessageBar::enqueue(const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    if (!m_visible) {
        putUp({text, kDuration});
        return;
    }
    m_queue.push_back({text, kDuration});
}

void MessageBar::dismiss() {
    if (m_visible)
        next();
}

void MessageBar::putUp(const Message& message) {
    setText(message.text);
    // Counted even when the text repeats, since setText then emits nothing and the serial is the
    // only sign of a new message.
    ++m_serial;
    emit serialChanged();
    setVisible(true);
    // Overwriting m_timer destroys the replaced message's timer, which the bar relies on so that
    // an old expiry does not cut the new message short.
    m_timer = m_clock.singleShot(message.duration, [this] { next(); });
}

void MessageBar::next() {
    m_timer.reset();
    if (m_queue.empty()) {
        setVisible(false);
        return;
    }
    // Copied, because pop_front destroys the element a reference would point to.
    const Message message = m_queue.front();
    m_queue.pop_front();
    putUp(message);
}

void MessageBar::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void MessageBar::setVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

} // namespace morvane
