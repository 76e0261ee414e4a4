# zv_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers each of its tests with CTest.
# The tests run from the build's bin folder (where programs, shared and
# resource libraries live) with the offscreen Qt platform; the shared test main
# (tests/support/zv_test_main.cpp) gives every test process a settings store of
# its own, so no test touches the user's real settings or another test's.
function(zv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT TARGET zv_test_main)
    add_library(zv_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/zv_test_main.cpp)
    target_link_libraries(zv_test_main PUBLIC GTest::gtest)
    target_compile_definitions(zv_test_main PRIVATE
      ZV_TEST_SUPPORT_DIR="${CMAKE_SOURCE_DIR}/tests/support")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest zv_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_compile_definitions(${name} PRIVATE
    ZV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZV_TEST_SUPPORT_DIR="${CMAKE_SOURCE_DIR}/tests/support"
    ZV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
endfunction()

# zv_link_no_undefined(<target>)
# A shared library loaded by name must resolve every symbol of its own. Clang links the
# sanitizer runtime into the programs only (the fuzz build, and any clang build with
# ZV_SANITIZE), so a library's sanitizer calls stay undefined until it is loaded; the
# check is left out there. GCC links its runtime into the library, so it keeps the check.
function(zv_link_no_undefined target)
  if(NOT ZV_FUZZ AND NOT (ZV_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
