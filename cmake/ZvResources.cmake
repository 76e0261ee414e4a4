# zv_add_resource_library(<name> SOURCE_DIR <dir> DESTINATION <file.rcc>)
# Packs every file below SOURCE_DIR into a Qt binary resource file, keeping
# the relative paths, so that adding a string table, menu or dialog is just
# adding a file. The list is refreshed when files are added or removed. The
# names table (names.txt) is for the build only and is not packed.
function(zv_add_resource_library name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;DESTINATION" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${ARG_SOURCE_DIR} ${ARG_SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)(CMakeLists\\.txt|README.*)$|^names\\.txt$")
  list(SORT files)
  set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
  set(deps "")
  foreach(f IN LISTS files)
    string(APPEND qrc "  <file alias=\"${f}\">${ARG_SOURCE_DIR}/${f}</file>\n")
    list(APPEND deps ${ARG_SOURCE_DIR}/${f})
  endforeach()
  string(APPEND qrc "</qresource>\n</RCC>\n")
  set(qrc_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}")
  get_target_property(rcc Qt6::rcc IMPORTED_LOCATION)
  add_custom_command(OUTPUT ${ARG_DESTINATION}
    COMMAND ${rcc} --binary -o ${ARG_DESTINATION} ${qrc_file}
    DEPENDS ${qrc_file} ${deps}
    COMMENT "Packing resource library ${name}")
  add_custom_target(${name} ALL DEPENDS ${ARG_DESTINATION})
endfunction()

# zv_add_resource_ids(<library> SOURCE_DIR <dir>)
# Writes the header of named identifiers of a resource library,
# <build>/generated/resources/<library>/<library>_ids.h, from the names in its
# resource files (scripts/resource_ids.py; a bad or missing name fails the
# build), and makes the interface target <library>_ids that puts it on the
# include path: code links <library>_ids and includes
# "resources/<library>/<library>_ids.h".
function(zv_add_resource_ids name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*)
  set(root ${CMAKE_BINARY_DIR}/generated)
  set(header ${root}/resources/${name}/${name}_ids.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_ids.stamp)
  set(script ${CMAKE_SOURCE_DIR}/scripts/resource_ids.py)
  set(framework ${CMAKE_SOURCE_DIR}/platform/framework/afxres.h
                ${CMAKE_SOURCE_DIR}/platform/core/wintypes.h)
  # The header is rewritten only when a name or number changes; the stamp
  # keeps the step from running again when only a text changed.
  add_custom_command(OUTPUT ${stamp}
    BYPRODUCTS ${header}
    COMMAND ${Python3_EXECUTABLE} ${script} ${ARG_SOURCE_DIR} ${header} ${framework}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${script} ${framework}
    COMMENT "Writing the identifier names of ${name}")
  add_custom_target(${name}_ids_header ALL DEPENDS ${stamp})
  add_library(${name}_ids INTERFACE)
  target_include_directories(${name}_ids INTERFACE ${root})
  add_dependencies(${name}_ids ${name}_ids_header)
endfunction()
