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
# The program does not work without the first ones (the window, its pictures, TLS to the service,
# seeing the network come back); the others are used where they are.
set(required_plugins
  platforms/qwindows.dll
  imageformats/qsvg.dll iconengines/qsvgicon.dll
  tls/qschannelbackend.dll
  networkinformation/qnetworklistmanager.dll)
set(plugin_files ${required_plugins}
  imageformats/qico.dll imageformats/qjpeg.dll
  tls/qcertonlybackend.dll
  styles/qwindowsvistastyle.dll)
set(loaded "${program}")
foreach(plugin IN LISTS plugin_files)
  list(FIND required_plugins "${plugin}" required)
  if(NOT required EQUAL -1 AND NOT EXISTS "${MORVANE_SDK}/plugins/${plugin}")
    message(FATAL_ERROR "deploy: the SDK has no ${plugin} (scripts/windows/build-sdk.sh builds it)")
  endif()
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
  string(JSON name ERROR_VARIABLE noname GET "${imports}" ${i} name)
  if(NOT type STREQUAL "module" OR nopath OR NOT path MATCHES "^${MORVANE_SDK}/qml/")
    continue() # the client's own module is linked into it
  endif()
  # The Controls name every style they could load; the client always sets Basic.
  if(name MATCHES "^QtQuick\\.Controls\\.(Fusion|Material|Imagine|Universal|Windows|macOS|iOS)(\\.|$)"
     OR name STREQUAL "QtQuick.NativeStyle")
    continue()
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
# Read from each file's PE import table, transitively. Windows matches DLL names without regard to
# case ("QT6CORE.dll" is "Qt6Core.dll"), and so does this lookup, on any host.
set(search_dirs "${MORVANE_SDK}/bin" ${MORVANE_RUNTIME_DIRS})
foreach(dir IN LISTS search_dirs)
  file(GLOB dlls "${dir}/*.dll")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" lower)
    if(NOT DEFINED "available_${lower}")
      set("available_${lower}" "${dll}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES loaded)
set(queue ${loaded})
set(seen "")
set(resolved "")
while(queue)
  list(POP_FRONT queue file)
  execute_process(COMMAND "${MORVANE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE read)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "deploy: cannot read the imports of ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    list(FIND seen "${lower}" known)
    if(NOT known EQUAL -1)
      continue()
    endif()
    list(APPEND seen "${lower}")
    if(DEFINED "available_${lower}")
      list(APPEND resolved "${available_${lower}}")
      list(APPEND queue "${available_${lower}}")
    elseif(lower MATCHES "^(qt6|libstdc|libgcc|libwinpthread|libqt6keychain)")
      message(FATAL_ERROR "deploy: ${name}, imported by ${file}, was not found")
    endif() # anything else is Windows' own (kernel32.dll, api-ms-win-*.dll and the like)
  endforeach()
endwhile()
file(INSTALL ${resolved} DESTINATION "${root}")

# Qt finds its plugins and QML modules beside the program.
file(WRITE "${root}/qt.conf" "[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n")
