#pragma once

#include "ui/texts.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace morvane {

class ConfirmState;
class DeleteCodeState;
class Overlays;

class MessageBar;

// Deleting the account, confirmed by a code the backend e-mails: the question, the request for
// the code, then the code dialog. The code request's outcome waits behind the message showing;
// every other message replaces it.
class AccountDeletionFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccountDeletionFlow belongs to the profile")
    // "Delete account?" is up.
    Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY confirmOpenChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString confirmQuestion READ confirmQuestion CONSTANT)
    // The request for a code runs.
    Q_PROPERTY(bool requestingCode READ requestingCode NOTIFY requestingCodeChanged)
    // The code dialog is up, and the deletion it asked for runs.
    Q_PROPERTY(bool codeDialogOpen READ codeDialogOpen NOTIFY codeDialogOpenChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
    };

    static constexpr int kCodeLength = 6;

    // `pageShown` tells whether the profile page is still there to report on.
    AccountDeletionFlow(Services services, MessageBar& messages, Overlays& overlays,
                        std::function<bool()> pageShown, QObject* parent = nullptr);

    bool confirmOpen() const { return !m_confirm.isNull(); }
    bool requestingCode() const { return m_requestingCode; }
    bool codeDialogOpen() const { return m_codeDialogOpen; }
    bool deleting() const { return m_deleting; }

    static QString confirmTitle() { return Texts::profileDeleteConfirmTitle(); }
    static QString confirmQuestion() { return Texts::profileDeleteConfirmQuestion(); }

    // "Delete Account": asks first.
    Q_INVOKABLE void start();
    // The answer to "Delete account?": yes requests the code, no (or a click outside) ends here.
    Q_INVOKABLE void answer(bool yes);
    // "Delete" in the code dialog, with the code as typed.
    Q_INVOKABLE void submitCode(const QString& code);
    // "Cancel" or Escape in the code dialog; ignored while the deletion runs.
    Q_INVOKABLE void cancelCode();

signals:
    void confirmOpenChanged();
    void requestingCodeChanged();
    void codeDialogOpenChanged();
    void deletingChanged();
    // The account has gone: the page shows the guest session now.
    void accountDeleted();

private:
    QCoro::Task<> requestCode();
    QCoro::Task<> deleteAccount(QString code);
    void finishDeleted(const QString& message);
    void setRequestingCode(bool requesting);
    void setCodeDialogOpen(bool open);
    void setDeleting(bool deleting);

    Services m_services;
    MessageBar& m_messages;
    std::function<bool()> m_pageShown;
    Overlays& m_overlays;
    QPointer<ConfirmState> m_confirm;
    QPointer<DeleteCodeState> m_codeDialog;
    bool m_requestingCode = false;
    bool m_codeDialogOpen = false;
    bool m_deleting = false;
};

} // namespace morvane
