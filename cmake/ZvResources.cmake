# zv_add_resource_library(<name> SOURCE_DIR <dir> DESTINATION <file.rcc>)
# Packs every file below SOURCE_DIR into a Qt binary resource file, keeping
# the relative paths, so that adding a string table, menu or dialog is just
# adding a file. The list is refreshed when files are added or removed.
function(zv_add_resource_library name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;DESTINATION" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${ARG_SOURCE_DIR} ${ARG_SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)(CMakeLists\\.txt|README.*)$")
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
