# zv_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers each of its tests with CTest.
# The tests run from the build's bin folder (where programs, shared and
# resource libraries live) with the offscreen Qt platform and a private
# settings store, so no test touches the user's real settings.
function(zv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_compile_definitions(${name} PRIVATE
    ZV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZV_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
    ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;ZV_USER_SETTINGS_DIR=${CMAKE_BINARY_DIR}/tests/settings/${name}/user;ZV_MACHINE_SETTINGS_DIR=${CMAKE_BINARY_DIR}/tests/settings/${name}/machine"
    TIMEOUT 300)
endfunction()
