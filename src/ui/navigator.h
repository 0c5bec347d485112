#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>

namespace morvane {

// Which page lies on top. The screens ask for a page; the window's page stack carries it out and
// reports back when a page has gone, so a screen can react to the user leaving it.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator belongs to the window")
    // Pages over the root page.
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    // The home screen is the page on top (its bottom bar is on screen).
    Q_PROPERTY(bool homeOnTop READ homeOnTop NOTIFY homeOnTopChanged)

public:
    enum class Page {
        Splash,
        Home,
        Notifications,
        Settings,
        Support,
        About,
        Login,
        Plans,
        Privacy,
        Register,
        ForgotPassword,
    };
    Q_ENUM(Page)

    using QObject::QObject;

    int depth() const { return m_depth; }
    bool homeOnTop() const { return m_root == Page::Home && m_depth == 0; }

    // Lays a page over the current one. A page with a state maker gets a fresh state for this
    // opening (see setStateMaker), which is returned: closed() names it when this opening ends.
    Q_INVOKABLE QObject* open(morvane::Navigator::Page page);
    // Lays `page` over the current one, drawn over `logic`, the state of this one opening.
    void open(Page page, QObject* logic);
    // Pages whose every opening gets its own state: `make` builds it for open(page).
    void setStateMaker(Page page, std::function<QObject*()> make);
    // Closes the page drawn over `logic`, wherever it lies: never simply the top page, which may
    // be another one by then.
    void close(QObject* logic);
    // Makes `page` the only page: going back cannot return to what was there.
    Q_INVOKABLE void replaceRoot(morvane::Navigator::Page page);
    // Leaves the top page, when there is one over the root.
    Q_INVOKABLE void back();

    // The page stack's report: `page` (drawn over `logic`, if it has one) has been removed.
    Q_INVOKABLE void pageClosed(morvane::Navigator::Page page, QObject* logic = nullptr);
    // The page stack's report: `item` draws `logic`. The state goes when the item goes, so the
    // page's bindings never see it gone.
    Q_INVOKABLE void pageShown(QObject* item, QObject* logic);

signals:
    // `logic` is the state of this opening, or null for a page without one.
    void openRequested(morvane::Navigator::Page page, QObject* logic);
    void closeRequested(QObject* logic);
    void replaceRootRequested(morvane::Navigator::Page page);
    void backRequested();
    void closed(morvane::Navigator::Page page, QObject* logic);
    void depthChanged();
    void homeOnTopChanged();

private:
    void setDepth(int depth);

    int m_depth = 0;
    Page m_root = Page::Splash;
    std::map<Page, std::function<QObject*()>> m_stateMakers;
};

} // namespace morvane
