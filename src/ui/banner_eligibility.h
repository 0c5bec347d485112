#pragma once

#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace morvane {

// A page's banner slot: whether a banner may be shown there, checked afresh on each refresh():
// the settings (fetched afresh) allow banners and the plan (fetched afresh) allows ads. Each check
// logs "<tag> ADS: plan=... planAds=... banner=... eligible=...", or "<tag> ADS: eligibility
// failed <error>" and counts as not eligible. The latest check's answer is the one kept; a
// replaced check's answer is dropped.
class BannerSlot : public QObject {
    Q_OBJECT
public:
    // The services it uses.
    struct Services {
        AppSettingsService& appSettings;
        Logger& logger;
        PlanService& plans;
    };

    BannerSlot(Services services, QString tag, QObject* parent);

    bool eligible() const { return m_eligible; }
    void refresh();

signals:
    void eligibleChanged();

private:
    QCoro::Task<> check(quint64 generation);

    Services m_services;
    QString m_tag;
    bool m_eligible = false;
    quint64 m_generation = 0;
};

} // namespace morvane
