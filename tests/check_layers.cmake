# Keeps the layers of src/ pointing one way: a file may include its own layer and the floors below
# it, never a floor above nor a neighbour on its own floor.
#
#   core  <-  platform, models  <-  services  <-  app  <-  ui
#
# main.cpp, at the root of src/, wires everything and may include anything.
#
# Inside ui/ the folders are rooms, and a file includes only its own room and the rooms below it:
#
#   floor (the files at ui/'s root), components  <-  dialogs  <-  app, shell, tray, screens/<one>
#
# Each screen (screens/<feature>) is a room of its own: no screen includes another, the tray or
# the shell, and neither of those includes a screen; what two of them need lives on the floor.
# The window's composition (ui/ui_context.*, ui/desktop_app.*) wires the rooms and may include any.
#
# Usage: cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake
# Prints "<file>:<line>: <layer> must not include <path>" for every offending include and fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(source_name "${SOURCE_DIR}" NAME)

set(layers core platform models services app ui)
set(floor_core 0)
set(floor_platform 1)
set(floor_models 1)
set(floor_services 2)
set(floor_app 3)
set(floor_ui 4)

# The room of a path under ui/ (given without the "ui/").
function(ui_room path out)
  if(path MATCHES "^screens/([^/]+)/")
    set(room "screens/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^([^/]+)/")
    set(room "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^(ui_context|desktop_app)\\.")
    set(room composition)
  else()
    set(room floor)
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()
set(rooms_below_components floor)
set(rooms_below_dialogs floor components)
set(rooms_below_app floor components dialogs)
set(rooms_below_shell floor components dialogs)
set(rooms_below_tray floor components)
set(rooms_below_screen floor components dialogs)

set(offence_count 0)
set(files_checked 0)
foreach(layer IN LISTS layers)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${layer}")
    continue()
  endif()
  file(GLOB_RECURSE layer_files RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.in")
  list(SORT layer_files)
  foreach(relative IN LISTS layer_files)
    math(EXPR files_checked "${files_checked} + 1")
    # One list element per line: the characters CMake's lists treat specially go first.
    file(READ "${SOURCE_DIR}/${relative}" content)
    string(REGEX REPLACE "[];[\\]" "_" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(line_number 0)
    foreach(line IN LISTS lines)
      math(EXPR line_number "${line_number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*([a-z]+)/([^\">]+)")
        continue()
      endif()
      set(target_layer "${CMAKE_MATCH_2}")
      set(target_inner "${CMAKE_MATCH_3}")
      set(target_path "${target_layer}/${target_inner}")
      if(layer STREQUAL "ui" AND target_layer STREQUAL "ui")
        string(REGEX REPLACE "^ui/" "" own_path "${relative}")
        ui_room("${own_path}" own_room)
        ui_room("${target_inner}" target_room)
        set(below "${own_room}")
        if(own_room MATCHES "^screens/")
          set(below screen)
        endif()
        if(NOT own_room STREQUAL "composition" AND NOT own_room STREQUAL target_room AND
           NOT target_room IN_LIST rooms_below_${below})
          message(NOTICE "${source_name}/${relative}:${line_number}: ui/${own_room} must not include ${target_path}")
          math(EXPR offence_count "${offence_count} + 1")
        endif()
        continue()
      endif()
      if(NOT target_layer IN_LIST layers OR target_layer STREQUAL layer)
        continue()
      endif()
      if(NOT floor_${target_layer} LESS floor_${layer})
        message(NOTICE "${source_name}/${relative}:${line_number}: ${layer} must not include ${target_path}")
        math(EXPR offence_count "${offence_count} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no source files under ${SOURCE_DIR}")
endif()
if(offence_count GREATER 0)
  message(FATAL_ERROR "check_layers: ${offence_count} include(s) point up or sideways "
                      "(allowed: core <- platform, models <- services <- app <- ui; inside ui: floor, "
                      "components <- dialogs <- app, shell, tray, each screen)")
endif()
message(STATUS "check_layers: ${files_checked} files, every include points down")
