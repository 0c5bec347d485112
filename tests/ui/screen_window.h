#pragma once

#include "ui/screens/splash/splash_screen_state.h"
#include "ui_fixture.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace morvane::test {

// The real window loaded offscreen over a UiFixture, with lookups and clicks by objectName.
struct Window {
    UiFixture& f;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    explicit Window(UiFixture& fixture) : f(fixture) {
        UiContext::prepareEngine(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Morvane/Main.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (window && !QTest::qWaitForWindowExposed(window))
            qWarning("The window was never exposed");
        // As the client does once its start-up has run.
        f.ui.splash()->start();
    }

    static QQuickItem* itemIn(QQuickItem* root, const QString& name) {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = itemIn(child, name))
                return found;
        }
        return nullptr;
    }
    QObject* find(const QString& name) const {
        if (QQuickItem* found = item(name))
            return found;
        return window->findChild<QObject*>(name);
    }
    // Items of repeaters and popups are not always QObject children of the window: walk the scene.
    QQuickItem* item(const QString& name) const { return itemIn(window->contentItem(), name); }
    bool shown(const QString& name) const {
        QQuickItem* it = item(name);
        return it && it->isVisible() && it->opacity() > 0;
    }
    bool click(const QString& name) const {
        QQuickItem* it = item(name);
        if (!it || !it->isVisible())
            return false;
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    QString text(const QString& name) const {
        QObject* o = find(name);
        return o ? o->property("text").toString() : QString();
    }

    // The splash waits 1400 ms, checks the gates, then hands over to the home screen.
    bool passSplash() {
        if (!QTest::qWaitFor([&] { return f.clock.pendingTimers() >= 1; }))
            return false;
        f.clock.advance(1400ms);
        return QTest::qWaitFor([&] { return item(QStringLiteral("homeTab")) != nullptr; });
    }
};

} // namespace morvane::test
