/*
 * Creates the message bar and keeps its copy of the services.
 */
#include "ui/shell/message_bar.h"

namespace morvane {

MessageBar::MessageBar(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

void MessageBar::show(const QString& text) {
    Q_UNUSED(text);
}

} // namespace morvane
