/*
 * Decides whether Qt Quick draws in software or through the graphics adapter, and logs why. A
 * backend named in the environment settles it; otherwise findAdapter describes the machine and
 * chooseSceneRenderer judges that description, with the system's own software flag able to
 * overrule a hardware verdict. It has to run before the first QQuickWindow is created, since Qt
 * fixes the graphics API then.
 */
#include "ui/app/scene_renderer.h"

#include "core/logger.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <dxgi.h>
#include <windows.h>
#endif

namespace morvane {

namespace {

// The defaults mean "no adapter", so findAdapter can return early on a failure without setting
// anything.
struct Adapter {
    QString name;
    bool usable = false;
    bool software = false; // the system says so itself (Direct3D's software adapter flag)
    QString why;           // when the system says so, how
};

#ifdef Q_OS_WIN
// The adapter Direct3D draws with (the first one), as DXGI describes it.
Adapter findAdapter() {
    Adapter adapter;
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    const HMODULE dxgi = ::LoadLibraryW(L"dxgi.dll");
    // With the library or its entry point absent, create stays null and the adapter is returned as
    // unusable.
    const auto create = dxgi ? reinterpret_cast<CreateFactory>(
                                   reinterpret_cast<void*>(::GetProcAddress(dxgi, "CreateDXGIFactory1")))
                             : nullptr;
    IDXGIFactory1* factory = nullptr;
    if (create && SUCCEEDED(create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
        IDXGIAdapter1* first = nullptr;
        if (SUCCEEDED(factory->EnumAdapters1(0, &first))) {
            DXGI_ADAPTER_DESC1 description{};
            if (SUCCEEDED(first->GetDesc1(&description))) {
                adapter.name = QString::fromWCharArray(description.Description);
                adapter.usable = true;
                adapter.software = (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
            }
            first->Release();
        }
        factory->Release();
    }
    // Unloaded last: the factory and adapter run code inside this library, so both must be
    // released before it goes.
    if (dxgi)
        ::FreeLibrary(dxgi);
    return adapter;
}
#else
// The OpenGL renderer a window would get. Asking means loading the driver and making a context,
// which costs a start-up about a third of its time and its memory; where no GPU device exists the
// answer is known without asking.
Adapter findAdapter() {
    Adapter adapter;
    if (!hasGraphicsDevice(QStringLiteral("/dev"))) {
        adapter.usable = true;
        adapter.software = true;
        adapter.why = QStringLiteral("no graphics device in /dev/dri, so OpenGL rasterises on the CPU");
        return adapter;
    }
    QOffscreenSurface surface;
    // A context needs a surface to become current, and this one does without a window.
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return adapter;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // glGetString may return null; that becomes an empty name and so an unusable adapter.
    adapter.name = QString::fromLatin1(text ? text : "");
    adapter.usable = !adapter.name.isEmpty();
    context.doneCurrent();
    return adapter;
}
#endif

} // namespace

bool isSoftwareRasterizer(const QString& rendererName) {
    // The words below are lower case and match anywhere in the name, so "Gallium 0.4 on llvmpipe"
    // counts as software.
    const QString name = rendererName.toLower();
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "microsoft basic render",
                             "warp", "swiftshader"})
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

bool hasGraphicsDevice(const QString& devRoot) {
    const QDir dev(devRoot);
    // QDir::System is needed because device nodes are not regular files and would be left out.
    // renderD128 and nvidia0 match, card0 and nvidiactl do not; a missing dri folder simply lists
    // nothing.
    return !QDir(dev.filePath(QStringLiteral("dri"))).entryList({QStringLiteral("renderD*")}, QDir::Files | QDir::System).isEmpty() ||
           !dev.entryList({QStringLiteral("nvidia[0-9]*")}, QDir::Files | QDir::System).isEmpty();
}

SceneRendererChoice chooseSceneRenderer(const QString& rendererName, bool adapterUsable, const QString& userBackend) {
    // The order of the tests matters: a user's value ends the matter before the adapter is looked
    // at, and just "software" selects software, so "opengl" gives false.
    if (!userBackend.isEmpty())
        return {userBackend == QLatin1String("software"), QStringLiteral("the user's choice: ") + userBackend};
    if (!adapterUsable)
        return {true, QStringLiteral("no usable graphics adapter")};
    if (isSoftwareRasterizer(rendererName))
        return {true, rendererName + QStringLiteral(" rasterises on the CPU")};
    return {false, rendererName};
}

void chooseSceneRendererForThisMachine(Logger& logger) {
    QString user = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (user.isEmpty())
        user = qEnvironmentVariable("QSG_RHI_BACKEND");
    SceneRendererChoice choice;
    if (!user.isEmpty()) {
        // The adapter is not examined here, which spares the cost of making a context.
        choice = chooseSceneRenderer({}, true, user);
    } else {
        const Adapter adapter = findAdapter();
        choice = chooseSceneRenderer(adapter.name, adapter.usable, {});
        // Without a graphics device findAdapter returns an empty name marked usable, which
        // chooseSceneRenderer takes for hardware; the flag turns that into software with the
        // reason in why.
        if (adapter.software && !choice.software)
            choice = {true, adapter.why.isEmpty() ? adapter.name + QStringLiteral(" is a software adapter") : adapter.why};
    }
    // A user's choice is left alone because Qt reads those variables itself.
    if (choice.software && user.isEmpty())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    logger.log(QStringLiteral("APP RENDERER: ") +
               (choice.software ? QStringLiteral("software (repaints what changed)")
                                : QStringLiteral("graphics adapter")) +
               QStringLiteral("; ") + choice.reason);
}

} // namespace morvane
