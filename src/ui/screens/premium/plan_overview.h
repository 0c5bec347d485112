#pragma once

#include "models/plan_status.h"
#include "ui/navigator.h"
#include "ui/plan_loader.h"
#include "ui/tone.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace morvane {

// What the Premium tab and the plans page both show: the current-plan card, the fixed plan cards
// and the links. The card shows the last plan status fetched (forced each time), read against the
// current identity; once started (the tab first shown, the page opened) it fetches again on every
// sign-in change, every announced plan change, and when a sign-in page opened from here closes.
class PlanOverview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Premium tab and the plans page make these")
    // No identity, a guest, or an identity without an id: the card offers "Login / Register".
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY cardChanged)
    // The status's plan code; without a status "guest" for a guest and "free" otherwise.
    Q_PROPERTY(QString planCode READ planCode NOTIFY cardChanged)
    // The shown plan is plus, pro or ultra (any letter case).
    Q_PROPERTY(bool paid READ paid NOTIFY cardChanged)
    // The tone of the shown plan: PlanPlus, PlanPro, PlanUltra, PlanFree, else PlanOther.
    Q_PROPERTY(morvane::Tone::Value planTone READ planTone NOTIFY cardChanged)
    // The card's title and subtitle.
    Q_PROPERTY(QString title READ title NOTIFY cardChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY cardChanged)
    // The fixed plan cards, each {tone, name, description, features}.
    Q_PROPERTY(QVariantList planCards READ planCards CONSTANT)

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
        const AppConfig& config;
        PlanService& plans;
        UrlLauncher& urlLauncher;
    };

    PlanOverview(Services services, Navigator& navigator, QObject* parent = nullptr);

    bool isGuest() const { return m_card.guest; }
    QString planCode() const { return m_card.planCode; }
    bool paid() const { return m_card.paid; }
    Tone::Value planTone() const { return m_card.tone; }
    QString title() const { return m_card.title; }
    QString subtitle() const { return m_card.subtitle; }
    QVariantList planCards() const;

    static Tone::Value toneOf(const QString& planCode);

    // Fetches the plan and starts following the identity and the plan. Only the first call does
    // anything.
    void start();
    // A new forced fetch; the card keeps the previous status until it answers.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openFacebook();
    Q_INVOKABLE void openSupport();
    // "Login / Register": the sign-in page; the plan is fetched again once it has closed.
    Q_INVOKABLE void openLogin();

signals:
    void cardChanged();

private:
    struct Card {
        bool guest = true;
        QString planCode;
        bool paid = false;
        Tone::Value tone = Tone::PlanOther;
        QString title;
        QString subtitle;
        bool operator==(const Card&) const = default;
    };

    Card card() const;
    void updateCard();
    void openAddress(const QString& address);

    Services m_services;
    Navigator& m_navigator;
    bool m_started = false;
    PlanLoader* m_planLoader;
    Card m_card;
};

} // namespace morvane
