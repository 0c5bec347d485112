/*
 * Keeps one question's texts and tone, set only at construction because the QML properties reading
 * them are declared CONSTANT.
 */
#include "ui/dialogs/confirm_state.h"

#include <utility>

namespace morvane {

ConfirmState::ConfirmState(QString name, QString title, QString message, QString confirmText,
                           Tone::Value tone, QObject* parent)
    : OverlayState(parent), m_title(std::move(title)), m_message(std::move(message)),
      m_confirmText(std::move(confirmText)), m_tone(tone) {
    setObjectName(name);
}

} // namespace morvane
