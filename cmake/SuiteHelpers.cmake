# suite_add_tests(<library> [NAME <exe>] [LABELS <label>...] [SHARDS <n>]
#                  SOURCES <file>... LIBRARIES <lib>...)
# Builds one GoogleTest executable and registers it with CTest as <n> shards
# (GoogleTest's own sharding, 4 unless told) named "<library>.<exe>.<k>", so
# that `ctest -R pixtype` selects one library; run the executable itself with
# --gtest_filter to pick single tests. A shard is one process: under the
# sanitizers a process start costs about a second, which registering every
# test on its own would pay again for each test.
# An executable labelled "tsan" joins the target tsan_tests (made by
# suite_add_tsan_target), which the ThreadSanitizer run of scripts/test builds
# instead of everything. Register tests for that run through this function:
# only executables registered here are built there.
function(suite_add_tests library)
  cmake_parse_arguments(ARG "" "NAME;SHARDS" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(NOT SUITE_TESTS)
    return()
  endif()
  if(ARG_NAME)
    set(exe ${ARG_NAME})
  else()
    set(exe ${library}_tests)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 4)
  endif()
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest GTest::gtest_main)
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${library}.${exe}.${shard})
    add_test(NAME ${test} COMMAND ${exe} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    if(ARG_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY SUITE_TSAN_TEST_PROGRAMS ${exe})
  endif()
endfunction()

# suite_add_tsan_target(): the target tsan_tests, which builds every test
# executable that suite_add_tests registered with the label "tsan" (and what
# they depend on). Called once, after every folder has been added.
function(suite_add_tsan_target)
  if(NOT SUITE_TESTS)
    return()
  endif()
  get_property(programs GLOBAL PROPERTY SUITE_TSAN_TEST_PROGRAMS)
  add_custom_target(tsan_tests)
  if(programs)
    add_dependencies(tsan_tests ${programs})
  endif()
endfunction()

# suite_glob_sources(<var> <dir>): every .cpp below <dir>, leaving out tests/
# folders, so that a new source file joins its library without editing lists.
function(suite_glob_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/tests/")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# suite_take_unsanitized_programs(): the programs every build compiles the same
# way, optimised and without the sanitizers (the HLSL compiler helper), are
# copied from the program folder SUITE_UNSANITIZED_PROGRAMS_FROM names instead
# of being compiled again: scripts/test passes the AddressSanitizer build's
# bin/ to the ThreadSanitizer build it runs right after, from the same
# sources. Such a target keeps its name, its dependants and its place in the
# output folder: its sources give way to a stand-in main() and its link step
# copies the program instead (cmake/CopyInsteadOfLink.sh), again whenever the
# program it copies changes. Called once, after every folder has been added.
set(SUITE_UNSANITIZED_PROGRAMS_FROM "" CACHE PATH
  "Program folder of another build of the same sources to copy the unsanitized programs from (scripts/test)")
function(suite_take_unsanitized_programs)
  if(NOT SUITE_UNSANITIZED_PROGRAMS_FROM)
    return()
  endif()
  foreach(program d3d11-hlsl-compiler)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(from ${SUITE_UNSANITIZED_PROGRAMS_FROM}/${program})
    if(NOT EXISTS ${from})
      message(FATAL_ERROR "SUITE_UNSANITIZED_PROGRAMS_FROM: ${from} does not exist")
    endif()
    # The sources are replaced on this target only: properties of the source
    # files would reach every target of their folder that compiles them.
    set_property(TARGET ${program} PROPERTY SOURCES ${PROJECT_SOURCE_DIR}/cmake/CopiedProgram.cpp)
    set_property(TARGET ${program} PROPERTY RULE_LAUNCH_LINK "${PROJECT_SOURCE_DIR}/cmake/CopyInsteadOfLink.sh ${from}")
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${from})
  endforeach()
endfunction()
