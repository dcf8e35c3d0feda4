# suite_add_tests(<library> [LABELS <label>...] [NAME <exe>] SOURCES <file>... LIBRARIES <lib>...)
# Builds one GoogleTest executable and registers its tests with CTest under
# the prefix "<library>.", so `ctest -R pixtype` selects one library.
function(suite_add_tests library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(NOT SUITE_TESTS)
    return()
  endif()
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  else()
    set(exe ${library}_tests)
  endif()
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest GTest::gtest_main)
  set(props)
  if(ARG_LABELS)
    set(props PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${exe}
    TEST_PREFIX "${library}."
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    ${props})
endfunction()

# suite_glob_sources(<var> <dir>): every .cpp below <dir>, leaving out tests/
# folders, so that a new source file joins its library without editing lists.
function(suite_glob_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/tests/")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
