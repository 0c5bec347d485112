#pragma once

#include "platform/clock.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace morvane {

class GateDialogs;
class GatePresenter;
class MessageBar;
class Navigator;

// The splash page: a short wait, the update gates, then the home screen as the only page. When a
// gate is up the splash stays under its dialog for good.
class SplashScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SplashScreenState belongs to the window")
    // The splash is the window's root page: from the start until the navigator lays another.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    // The services it uses.
    struct Services {
        Clock& clock;
        ForceUpdateService& forceUpdate;
    };

    static constexpr milliseconds kWait = 1400ms;

    SplashScreenState(Services services, Navigator& navigator, GateDialogs& dialogs, MessageBar& messages,
                      QObject* parent = nullptr);
    ~SplashScreenState() override;

    bool shown() const;

    // Starts the splash's sequence (once; later calls do nothing). The client starts it once its
    // start-up has run; the splash is on screen before that.
    void start();

signals:
    void shownChanged();

private:
    QCoro::Task<> bootstrap();

    Services m_services;
    Navigator& m_navigator;
    std::unique_ptr<GatePresenter> m_presenter;
    bool m_started = false;
};

} // namespace morvane
