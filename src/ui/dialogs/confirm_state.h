#pragma once

#include "ui/overlay_state.h"
#include "ui/tone.h"

#include <QString>

namespace morvane {

// One asking of a question with "Cancel" and a filled answer: finished(true) for the answer,
// finished(false) for "Cancel", Escape or a click outside.
class ConfirmState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Whoever asks makes one for each question")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    // The tone of the filled answer.
    Q_PROPERTY(morvane::Tone::Value tone READ tone CONSTANT)

public:
    // `name` names the dialog (its object name, for tests and tools).
    ConfirmState(QString name, QString title, QString message, QString confirmText,
                 Tone::Value tone = Tone::Danger, QObject* parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString confirmText() const { return m_confirmText; }
    Tone::Value tone() const { return m_tone; }

    Q_INVOKABLE void answer(bool yes) { finish(yes); }

private:
    QString m_title;
    QString m_message;
    QString m_confirmText;
    Tone::Value m_tone;
};

} // namespace morvane
