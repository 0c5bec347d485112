#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <vector>

namespace morvane {

// The window's pages: the root (the splash, then the home screen) and the pages laid over it, each
// with the state of its one opening. The navigator decides which pages leave and when; the
// window's page stack only mirrors it, pushing what it is told to push and popping as many pages
// as it is told to pop.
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

    // One page over the root: its kind, the state of its opening, and whether it has closed while
    // another page lay over it (it leaves once it is uncovered).
    struct OpenPage {
        Page page;
        QPointer<QObject> logic;
        bool closedWhileCovered = false;
    };

    using QObject::QObject;

    Page root() const { return m_root; }
    int depth() const { return int(m_pages.size()); }
    bool homeOnTop() const { return m_root == Page::Home && m_pages.empty(); }
    // The pages over the root, bottom first.
    const std::vector<OpenPage>& pages() const { return m_pages; }

    // Lays a page over the current one with a fresh state for this opening (see setStateMaker),
    // which is returned (null for a page without a maker).
    Q_INVOKABLE QObject* open(morvane::Navigator::Page page);
    // Lays `page` over the current one, drawn over `logic`, the state of this one opening.
    void open(Page page, QObject* logic);
    // Pages whose every opening gets its own state: `make` builds it for open(page).
    void setStateMaker(Page page, std::function<QObject*()> make);
    // Closes the page drawn over `logic`, wherever it lies: the top page leaves at once (with the
    // pages under it that closed while covered); one under others leaves once it is uncovered.
    void close(QObject* logic);
    // Makes `page` the only page: going back cannot return to what was there.
    Q_INVOKABLE void replaceRoot(morvane::Navigator::Page page);
    // Leaves the top page, when there is one over the root.
    Q_INVOKABLE void back();

    // The page stack's report: `item` draws `logic`. The state goes when the item goes, so the
    // page's bindings never see it gone.
    Q_INVOKABLE void pageShown(QObject* item, QObject* logic);

signals:
    // The page stack pushes `page`, drawn over `logic` (the state of this opening).
    void openRequested(morvane::Navigator::Page page, QObject* logic);
    // The page stack pops its `count` top pages.
    void popRequested(int count);
    void replaceRootRequested(morvane::Navigator::Page page);
    // `page` (drawn over `logic`) has left the stack, top first.
    void closed(morvane::Navigator::Page page, QObject* logic);
    void depthChanged();
    void homeOnTopChanged();

private:
    // Takes the top page off, with the pages under it that closed while covered.
    void popTop();
    // Reports each page that left, top first.
    void reportClosed(std::vector<OpenPage> gone);
    void changed(int oldDepth, bool wasHomeOnTop);

    Page m_root = Page::Splash;
    std::vector<OpenPage> m_pages;
    std::map<Page, std::function<QObject*()>> m_stateMakers;
};

} // namespace morvane
