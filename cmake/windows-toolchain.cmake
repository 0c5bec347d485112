# The cross build for 64-bit Windows (preset "windows"): Debian's MinGW-w64 GCC against the SDK
# that scripts/windows/build-sdk.sh makes, with Debian's own Qt 6.4 as the host tools (moc, rcc,
# qmlcachegen). MORVANE_WINDOWS_SDK (environment or cache) chooses the SDK's folder.
if(NOT MORVANE_WINDOWS_SDK)
  if(DEFINED ENV{MORVANE_WINDOWS_SDK})
    set(MORVANE_WINDOWS_SDK "$ENV{MORVANE_WINDOWS_SDK}")
  else()
    set(MORVANE_WINDOWS_SDK /var/cache/morvane/windows-sdk)
  endif()
endif()
set(MORVANE_WINDOWS_SDK "${MORVANE_WINDOWS_SDK}" CACHE PATH "The Windows SDK of the cross build")
if(NOT EXISTS "${MORVANE_WINDOWS_SDK}/lib/cmake/Qt6Quick/Qt6QuickConfig.cmake")
  message(FATAL_ERROR "No Windows SDK with Qt Quick in ${MORVANE_WINDOWS_SDK}: run scripts/windows/build-sdk.sh")
endif()
# The try-compile projects run this file again: they need the same SDK.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_WINDOWS_SDK)

set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# Chains to the SDK's own MinGW toolchain file and makes the SDK the root of every search.
include("${MORVANE_WINDOWS_SDK}/lib/cmake/Qt6/qt.toolchain.cmake")
