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
    // The splash page is on the page stack; the page clears it when it goes.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    static constexpr milliseconds kWait = 1400ms;

    SplashScreenState(UiServices services, Navigator& navigator, GateDialogs& dialogs, MessageBar& messages,
                      QObject* parent = nullptr);
    ~SplashScreenState() override;

    bool shown() const { return m_shown; }
    Q_INVOKABLE void setShown(bool shown);

    // Starts the splash's sequence (once; later calls do nothing). The window starts it when the
    // splash page is created.
    Q_INVOKABLE void start();

signals:
    void shownChanged();

private:
    QCoro::Task<> bootstrap();

    UiServices m_services;
    Navigator& m_navigator;
    std::unique_ptr<GatePresenter> m_presenter;
    bool m_shown = true;
    bool m_started = false;
};

} // namespace morvane
