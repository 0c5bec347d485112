/* The Windows platform plugin's tablet support includes <wintab.h> and <pktdef.h> from
 * src/3rdparty/wintab, which Debian's "+dfsg" tarball leaves out. Wine's LGPL headers describe the
 * same interface; its wintab.h expects a few of Wine's own helper macros, given here for a plain
 * Windows build. Its pktdef.h is used as it is. */
#ifndef MORVANE_WINTAB_WRAPPER_H
#define MORVANE_WINTAB_WRAPPER_H

#include <windows.h>

#ifndef API
#define API WINAPI
#endif
#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(func) func##W
#else
#define WINELIB_NAME_AW(func) func##A
#endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#ifdef UNICODE
#define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#else
#define DECL_WINELIB_TYPE_AW(type) typedef type##A type;
#endif
#endif

#include "wine-wintab.h"

#endif
