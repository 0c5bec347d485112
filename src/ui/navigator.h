#pragma once

#include "ui/page_state.h"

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
// as it is told to pop. Every page over the root opens through open(page), with a state made by
// the maker registered for its kind (all of them in UiContext::addPageMakers).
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
        QPointer<PageState> logic;
        bool closedWhileCovered = false;
    };
    using StateMaker = std::function<PageState*()>;

    using QObject::QObject;

    Page root() const { return m_root; }
    int depth() const { return int(m_pages.size()); }
    bool homeOnTop() const { return m_root == Page::Home && m_pages.empty(); }
    // The pages over the root, bottom first.
    const std::vector<OpenPage>& pages() const { return m_pages; }

    // Lays a page over the current one with a fresh state for this opening, made by the page's
    // maker, and returns it. Every page has one: a kind without a maker is a fault of the wiring,
    // and opens nothing (null).
    Q_INVOKABLE morvane::PageState* open(morvane::Navigator::Page page);
    // The same, as the state class the page's maker makes.
    template<typename State> State* open(Page page) { return qobject_cast<State*>(open(page)); }
    // Every opening of `page` gets its own state from `make`. The navigator holds the state until
    // the page's item takes it over (pageShown); it goes with the item.
    void setStateMaker(Page page, StateMaker make);
    // Closes the page drawn over `logic`, wherever it lies: the top page leaves at once (with the
    // pages under it that closed while covered); one under others leaves once it is uncovered.
    void close(PageState* logic);
    // Makes `page` the only page: going back cannot return to what was there.
    Q_INVOKABLE void replaceRoot(morvane::Navigator::Page page);
    // Leaves the top page, when there is one over the root.
    Q_INVOKABLE void back();

    // The page stack's report: `item` draws `logic`. The state goes when the item goes, so the
    // page's bindings never see it gone.
    Q_INVOKABLE void pageShown(QObject* item, morvane::PageState* logic);

signals:
    // The page stack pushes `page`, drawn over `logic` (the state of this opening).
    void openRequested(morvane::Navigator::Page page, morvane::PageState* logic);
    // The page stack pops its `count` top pages.
    void popRequested(int count);
    void replaceRootRequested(morvane::Navigator::Page page);
    // `page` (drawn over `logic`) has left the stack, top first.
    void closed(morvane::Navigator::Page page, morvane::PageState* logic);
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
    std::map<Page, StateMaker> m_stateMakers;
};

} // namespace morvane
