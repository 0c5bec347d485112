#pragma once

#include "ui/overlay_state.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace morvane {

class MessageBar;

// One opening of the "Change Password" dialog of an e-mail account, an overlay the profile opens.
// The fields are the dialog's own; "Save" hands their texts in as typed. A check that fails, or a
// refused change, shows its text inside the dialog, which stays open with the typed passwords. A
// change that went through closes the dialog (finished(true)) and puts "Password changed
// successfully." up in place of whatever message was showing.
class ChangePasswordDialogState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The profile makes one for each opening of the dialog")
    // The change runs: every control of the dialog is disabled.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // The last check or change that failed; empty when none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
    };

    // `pageShown` tells whether the profile page is still there to report on.
    ChangePasswordDialogState(Services services, MessageBar& messages, std::function<bool()> pageShown,
                              QObject* parent = nullptr);

    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }

    // The first check that the texts fail, or empty when they pass. Nothing is trimmed.
    static QString validate(const QString& currentPassword, const QString& newPassword,
                            const QString& confirmPassword);

    // "Save" or Enter in the last field; ignored while a change runs.
    Q_INVOKABLE void submit(const QString& currentPassword, const QString& newPassword,
                            const QString& confirmPassword);
    // "Cancel" or Escape: closes without a change; ignored while a change runs.
    Q_INVOKABLE void cancel();

signals:
    void savingChanged();
    void errorTextChanged();

private:
    QCoro::Task<> change(QString currentPassword, QString newPassword);
    void setSaving(bool saving);
    void setErrorText(const QString& text);

    Services m_services;
    MessageBar& m_messages;
    std::function<bool()> m_pageShown;
    bool m_saving = false;
    QString m_errorText;
};

} // namespace morvane
