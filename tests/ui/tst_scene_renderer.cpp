// Which renderer draws the window: Qt Quick's software one where the CPU rasterises anyway, the
// graphics adapter elsewhere, and whatever the user chose above both.
#include "ui/app/scene_renderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// Two table-driven tests cover the renderer decision without opening a window. One passes an
// adapter name, a usable flag and a user choice to chooseSceneRenderer; the other builds a
// throwaway device directory and asks hasGraphicsDevice about it. Qt Test runs each plain slot
// once per row of the table its _data twin fills.
class SceneRendererTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data() {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("software");
        QTest::newRow("Mesa llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true << "" << true;
        QTest::newRow("Mesa softpipe") << "softpipe" << true << "" << true;
        QTest::newRow("Mesa swrast") << "Mesa DRI swrast" << true << "" << true;
        QTest::newRow("Windows WARP") << "Microsoft Basic Render Driver" << true << "" << true;
        QTest::newRow("SwiftShader") << "Google SwiftShader" << true << "" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << true << "" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << true << "" << false;
        // This name contains "LLVM 15.0.6" just as the llvmpipe one does, so matching on "LLVM"
        // alone would wrongly pick software here.
        QTest::newRow("AMD") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)" << true << ""
                             << false;
        QTest::newRow("no adapter") << "" << false << "" << true;
        QTest::newRow("user wants the GPU") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true << "opengl" << false;
        QTest::newRow("user wants software") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << true << "software"
                                             << true;
    }
    void choice() {
        QFETCH(QString, renderer);
        QFETCH(bool, usable);
        QFETCH(QString, user);
        QFETCH(bool, software);
        const SceneRendererChoice choice = chooseSceneRenderer(renderer, usable, user);
        QCOMPARE(choice.software, software);
        // Each row must come with a reason, but its wording is left free.
        QVERIFY(!choice.reason.isEmpty());
    }

    void graphicsDevice_data() {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("found");
        QTest::newRow("none (a container, a plain virtual machine)") << QStringList{} << false;
        QTest::newRow("a display without rendering") << QStringList{"dri/card0"} << false;
        QTest::newRow("a DRM render node") << QStringList{"dri/card0", "dri/renderD128"} << true;
        QTest::newRow("NVIDIA's own driver") << QStringList{"nvidiactl", "nvidia0"} << true;
        // The control node has to be paired with a numbered one such as nvidia0 before a device
        // counts as found.
        QTest::newRow("NVIDIA's control node alone") << QStringList{"nvidiactl"} << false;
    }
    void graphicsDevice() {
        QFETCH(QStringList, nodes);
        QFETCH(bool, found);
        QTemporaryDir dev;
        for (const QString& node : nodes) {
            // QFile does not create missing directories, so the "dri" of "dri/card0" has to exist
            // before the open.
            QDir(dev.path()).mkpath(QFileInfo(dev.filePath(node)).path());
            QFile file(dev.filePath(node));
            // Empty ordinary files are enough, since the rows that expect true have nothing but
            // paths to go by.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(hasGraphicsDevice(dev.path()), found);
    }
};

QTEST_GUILESS_MAIN(SceneRendererTest)
#include "tst_scene_renderer.moc"
