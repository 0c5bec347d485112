#pragma once

#include <QString>

namespace morvane {

// What one sing-box process printed, taken chunk by chunk as it arrives: keeps its last error line
// ("FATAL[0000] …" or "ERROR[…] …", from the level on: without time stamp or colours), which says
// why a sing-box that ended at once did so.
class SingboxOutput {
public:
    enum class Channel { Out, Err };

    void take(Channel channel, const QString& chunk);
    // The process has ended: an unfinished last line counts too.
    void finish();
    QString lastErrorLine() const { return m_lastErrorLine; }

private:
    void line(const QString& text);

    QString m_pending[2]; // the unfinished line of each channel
    QString m_lastErrorLine;
};

} // namespace morvane
