#pragma once

#include <QString>

namespace morvane {

class Logger;

// How Qt Quick draws the window. Its default path redraws the whole window on every frame, which a
// graphics card does for next to nothing; where the CPU rasterises (a virtual machine, a remote
// desktop, a blocked driver: Mesa's llvmpipe, softpipe or swrast, Windows' WARP, the "Microsoft
// Basic Render Driver"), every frame of the power button's waves costs the whole window. Qt Quick's
// software renderer then repaints only what changed.
struct SceneRendererChoice {
    bool software = false; // Qt Quick's software renderer instead of the default graphics path
    QString reason;        // for the log line
};

// The choice for the graphics adapter that would draw (its name; empty when none could be used)
// and the user's own choice, which wins: the value of QT_QUICK_BACKEND or QSG_RHI_BACKEND, empty
// when unset.
SceneRendererChoice chooseSceneRenderer(const QString& rendererName, bool adapterUsable,
                                        const QString& userBackend);

// Whether `rendererName` is a rasteriser that runs on the CPU.
bool isSoftwareRasterizer(const QString& rendererName);

// Whether a Linux machine whose device folder is `devRoot` ("/dev") has a device a GPU driver draws
// through: a DRM render node (dri/renderD*) or NVIDIA's own (nvidia0...). Without one, OpenGL can
// only rasterise on the CPU, so there is no need to load the driver to ask.
bool hasGraphicsDevice(const QString& devRoot);

// Before the first window: finds the adapter (OpenGL's renderer string; on Windows the Direct3D
// adapter), makes the choice, applies it and logs it once ("APP RENDERER: ...").
void chooseSceneRendererForThisMachine(Logger& logger);

} // namespace morvane
