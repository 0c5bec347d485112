# Lays the Windows program's runtime beside it at install time (`cmake --install`, CPack): the
# DLLs it and its plugins import (read from their PE import tables, resolved in the SDK and the
# MinGW runtime), the Qt plugins of the modules it links, and the QML modules its screens import
# (found by qmlimportscanner). Set by packaging/CMakeLists.txt:
#   MORVANE_SDK             the Windows SDK (bin/, plugins/, qml/)
#   MORVANE_RUNTIME_DIRS    where the MinGW runtime DLLs are
#   MORVANE_OBJDUMP         x86_64-w64-mingw32-objdump
#   MORVANE_QMLIMPORTSCANNER, MORVANE_QML_SOURCES  the host's scanner, the screens' QML folder
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(program "${root}/morvane-vpn.exe")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "deploy: ${program} is not installed")
endif()

# ---- Qt plugins: the folders the linked Qt modules load from at run time ----
set(plugin_files
  platforms/qwindows.dll
  imageformats/qsvg.dll imageformats/qico.dll imageformats/qjpeg.dll
  iconengines/qsvgicon.dll
  tls/qschannelbackend.dll tls/qcertonlybackend.dll
  networkinformation/qnetworklistmanager.dll
  styles/qwindowsvistastyle.dll)
set(loaded "${program}")
foreach(plugin IN LISTS plugin_files)
  if(EXISTS "${MORVANE_SDK}/plugins/${plugin}")
    get_filename_component(folder "${plugin}" DIRECTORY)
    file(INSTALL "${MORVANE_SDK}/plugins/${plugin}" DESTINATION "${root}/plugins/${folder}")
    list(APPEND loaded "${root}/plugins/${plugin}")
  endif()
endforeach()

# ---- QML modules: what the screens import, and what those import in turn ----
execute_process(
  COMMAND "${MORVANE_QMLIMPORTSCANNER}" -rootPath "${MORVANE_QML_SOURCES}" -importPath "${MORVANE_SDK}/qml"
  OUTPUT_VARIABLE imports RESULT_VARIABLE scanned)
if(NOT scanned EQUAL 0)
  message(FATAL_ERROR "deploy: qmlimportscanner failed")
endif()
string(JSON count LENGTH "${imports}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON type ERROR_VARIABLE none GET "${imports}" ${i} type)
  string(JSON path ERROR_VARIABLE nopath GET "${imports}" ${i} path)
  if(NOT type STREQUAL "module" OR nopath OR NOT path MATCHES "^${MORVANE_SDK}/qml/")
    continue() # the client's own module is linked into it
  endif()
  file(RELATIVE_PATH relative "${MORVANE_SDK}/qml" "${path}")
  # The module's own files, not the modules nested in its folder: those come when imported.
  file(GLOB files LIST_DIRECTORIES false "${path}/*")
  list(FILTER files EXCLUDE REGEX "\\.(debug|a|prl)$")
  file(INSTALL ${files} DESTINATION "${root}/qml/${relative}")
  file(GLOB dlls "${root}/qml/${relative}/*.dll")
  list(APPEND loaded ${dlls})
endforeach()

# ---- DLLs: everything the program and what it loads import, resolved in the SDK and the runtime ----
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "windows+pe")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${MORVANE_OBJDUMP}")
list(REMOVE_DUPLICATES loaded)
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${program}"
  LIBRARIES ${loaded}
  DIRECTORIES "${MORVANE_SDK}/bin" ${MORVANE_RUNTIME_DIRS}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
list(FILTER resolved EXCLUDE REGEX "^${root}/")
file(INSTALL ${resolved} DESTINATION "${root}")
# What is left unresolved is Windows' own (kernel32.dll and the like).
foreach(name IN LISTS unresolved)
  string(TOLOWER "${name}" lower)
  if(lower MATCHES "^(qt6|libstdc|libgcc|libwinpthread|libqt6keychain)")
    message(FATAL_ERROR "deploy: ${name} was not found")
  endif()
endforeach()

# Qt finds its plugins and QML modules beside the program.
file(WRITE "${root}/qt.conf" "[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n")
