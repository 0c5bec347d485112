#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// Which page lies on top. The screens ask for a page; the window's page stack carries it out and
// reports back when a page has gone, so a screen can react to the user leaving it.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator belongs to the window")
    // Pages over the root page.
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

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
    };
    Q_ENUM(Page)

    using QObject::QObject;

    int depth() const { return m_depth; }

    // Lays a page over the current one.
    Q_INVOKABLE void open(morvane::Navigator::Page page);
    // Makes `page` the only page: going back cannot return to what was there.
    Q_INVOKABLE void replaceRoot(morvane::Navigator::Page page);
    // Leaves the top page, when there is one over the root.
    Q_INVOKABLE void back();

    // The page stack's report: `page` has been removed from the top.
    Q_INVOKABLE void pageClosed(morvane::Navigator::Page page);

signals:
    void openRequested(morvane::Navigator::Page page);
    void replaceRootRequested(morvane::Navigator::Page page);
    void backRequested();
    void closed(morvane::Navigator::Page page);
    void depthChanged();

private:
    void setDepth(int depth);

    int m_depth = 0;
};

} // namespace morvane
