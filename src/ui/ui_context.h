#pragma once

#include "ui/screens/premium/plan_overview.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace morvane {

class DrawerState;
class GateDialogs;
class HomeScreenState;
class HomeTabState;
class MessageBar;
class Navigator;
class Overlays;
class PremiumScreenState;
class ProfileScreenState;
class SignInPages;
class ServersScreenState;
class SplashScreenState;
class ThemeController;
class VpnAppState;
class VpnController;

// Everything the screens see, as one QML singleton `Ui`: the shared controller, the navigator, and
// the state objects that live as long as the window (the splash, the home screen and its tabs).
// The pages laid over the home screen get their own state for each opening, made here for the
// navigator. The window host (or a screen test) makes one over its services and
// installs it before the first QML file loads.
class UiContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Ui)
    QML_SINGLETON
    Q_PROPERTY(morvane::VpnController* controller READ controller CONSTANT)
    Q_PROPERTY(morvane::Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(morvane::Overlays* overlays READ overlays CONSTANT)
    Q_MOC_INCLUDE("ui/overlays.h")
    Q_PROPERTY(morvane::VpnAppState* app READ app CONSTANT)
    Q_PROPERTY(morvane::ThemeController* theme READ theme CONSTANT)
    Q_PROPERTY(morvane::MessageBar* messages READ messages CONSTANT)
    Q_PROPERTY(morvane::GateDialogs* gate READ gate CONSTANT)
    Q_PROPERTY(morvane::SplashScreenState* splash READ splash CONSTANT)
    Q_PROPERTY(morvane::HomeScreenState* home READ home CONSTANT)
    Q_PROPERTY(morvane::HomeTabState* homeTab READ homeTab CONSTANT)
    Q_PROPERTY(morvane::DrawerState* drawer READ drawer CONSTANT)
    Q_PROPERTY(morvane::PremiumScreenState* premium READ premium CONSTANT)
    Q_MOC_INCLUDE("ui/screens/premium/premium_screen_state.h")
    Q_PROPERTY(morvane::ServersScreenState* servers READ servers CONSTANT)
    Q_PROPERTY(morvane::ProfileScreenState* profile READ profile CONSTANT)
    Q_MOC_INCLUDE("ui/screens/profile/profile_screen_state.h")

public:
    explicit UiContext(UiServices services, QObject* parent = nullptr);
    ~UiContext() override;

    // The one the QML singleton hands out; null until a host installs one.
    static void install(UiContext* context);
    static UiContext* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // Makes an engine ready for the screens: the module's own files import it from the resources,
    // and the bundled fonts (Roboto and the icon font) are loaded, so every platform draws the same.
    static void prepareEngine(QQmlEngine& engine);

    const UiServices& services() const { return m_services; }
    VpnController* controller() const;
    Navigator* navigator() const { return m_navigator.get(); }
    Overlays* overlays() const { return m_overlays.get(); }
    VpnAppState* app() const { return m_app.get(); }
    ThemeController* theme() const { return m_theme.get(); }
    MessageBar* messages() const { return m_messages.get(); }
    GateDialogs* gate() const { return m_gate.get(); }
    SplashScreenState* splash() const { return m_splash.get(); }
    HomeScreenState* home() const { return m_home.get(); }
    HomeTabState* homeTab() const { return m_homeTab.get(); }
    DrawerState* drawer() const { return m_drawer.get(); }
    PremiumScreenState* premium() const { return m_premium.get(); }
    ServersScreenState* servers() const { return m_servers.get(); }
    ProfileScreenState* profile() const { return m_profile.get(); }
    // What the sign-in pages stand on.
    SignInPages* signIn() const { return m_signIn.get(); }

    // The bundled flag of a country text ("qrc:/..."), or empty for the globe.
    Q_INVOKABLE QString flagAsset(const QString& country) const;

private:
    // The one place where every page laid over the home screen gets its maker: a fresh state for
    // each opening.
    void addPageMakers();
    PlanOverview::Services planOverviewServices() const;

    UiServices m_services;
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<Overlays> m_overlays;
    std::unique_ptr<MessageBar> m_messages;
    std::unique_ptr<SignInPages> m_signIn;
    std::unique_ptr<GateDialogs> m_gate;
    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<VpnAppState> m_app;
    std::unique_ptr<SplashScreenState> m_splash;
    std::unique_ptr<HomeScreenState> m_home;
    std::unique_ptr<HomeTabState> m_homeTab;
    std::unique_ptr<DrawerState> m_drawer;
    std::unique_ptr<PremiumScreenState> m_premium;
    std::unique_ptr<ServersScreenState> m_servers;
    std::unique_ptr<ProfileScreenState> m_profile;
};

} // namespace morvane
