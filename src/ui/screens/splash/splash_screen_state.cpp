/*
 * Drives the start of the window: a fixed wait, the update check, then the change of root page
 * from the splash to home. start() lets bootstrap() run once, and bootstrap() looks again after
 * each wait at whether this object still exists and the splash is still the root. The navigator's
 * root page is the one source for shown(), which the bootstrap steps, the QML property and the
 * gate presenter's callback all read.
 */
#include "ui/screens/splash/splash_screen_state.h"

#include "services/force_update_service.h"
#include "ui/dialogs/gate_presenter.h"
#include "ui/navigator.h"

#include <QPointer>

namespace morvane {

// The presenter gets a callback rather than a flag, so it reads the root page at the moment it
// asks. The callback captures this, and the presenter is owned by this object.
SplashScreenState::SplashScreenState(Services services, Navigator& navigator, GateDialogs& dialogs,
                                     MessageBar& messages, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator),
      m_presenter(std::make_unique<GatePresenter>(dialogs, messages, [this] { return shown(); })) {
    // shown() is computed from the navigator and stored nowhere, so the navigator's signal has to
    // be passed on for QML bindings to read it again.
    connect(&m_navigator, &Navigator::replaceRootRequested, this, &SplashScreenState::shownChanged);
}

// Defined here because the header only forward-declares GatePresenter, and unique_ptr needs the
// complete type to delete it.
SplashScreenState::~SplashScreenState() = default;

bool SplashScreenState::shown() const {
    return m_navigator.root() == Navigator::Page::Splash;
}

void SplashScreenState::start() {
    if (m_started)
        return;
    // Set before the coroutine starts, so that a second call, even one made while the first
    // sequence is still waiting, returns above.
    m_started = true;
    bootstrap();
}

QCoro::Task<> SplashScreenState::bootstrap() {
    // The window can destroy this object while the coroutine is suspended. The pointer then turns
    // null, and it must be tested before any member is touched, which is why !self comes first in
    // both conditions.
    QPointer<SplashScreenState> self(this);
    co_await m_services.clock.sleep(kWait);
    // Another root page may have been laid during the 1400 ms wait. Going on would run the gates
    // without the splash and later replace that page with home.
    if (!self || !shown())
        co_return;
    // The check is awaited before home is laid, so updateBlocked() below is read after its result
    // is in.
    co_await m_services.forceUpdate.check(m_presenter.get());
    if (!self || !shown() || m_services.forceUpdate.updateBlocked())
        co_return; // a gate is up: the splash stays under its dialog
    m_navigator.replaceRoot(Navigator::Page::Home);
}

} // namespace morvane
