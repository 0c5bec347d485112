// The yardstick for the client's window: the smallest Qt Quick window of the same kind (Controls
// window, one label) built in the same tree. It prints "FIRST FRAME" when its first frame is shown.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 420; height: 760; visible: true; color: "#020711"
    Label { anchors.centerIn: parent; text: "Morvane VPN"; color: "white" }
}
)");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool once = false;
        if (!std::exchange(once, true)) {
            std::puts("FIRST FRAME");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
