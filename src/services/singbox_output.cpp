/*
 * Joins the chunks of each channel into whole lines and remembers the latest one that carries a
 * FATAL or ERROR mark. The two channels wait in separate buffers, so interleaved chunks cannot
 * mix.
 */
#include "services/singbox_output.h"

#include <QRegularExpression>

namespace morvane {

void SingboxOutput::take(Channel channel, const QString& chunk) {
    QString& pending = m_pending[channel == Channel::Err ? 1 : 0];
    pending += chunk;
    qsizetype end = 0;
    while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
        line(pending.left(end));
        pending.remove(0, end + 1);
    }
}

void SingboxOutput::finish() {
    for (QString& pending : m_pending) {
        if (!pending.isEmpty())
            line(pending);
        pending.clear();
    }
}

void SingboxOutput::line(const QString& text) {
    static const QRegularExpression colours(QStringLiteral("\\x1b\\[[0-9;]*m"));
    static const QRegularExpression level(QStringLiteral("\\b(FATAL|ERROR)\\[\\d+\\]"));
    QString plain = text;
    // Colours go first: a sequence such as ESC[31m ends in a letter, which right before ERROR
    // would leave no word boundary for the level to match.
    plain.remove(colours);
    const QRegularExpressionMatch match = level.match(plain);
    if (match.hasMatch())
        m_lastErrorLine = plain.mid(match.capturedStart()).trimmed();
}

} // namespace morvane
