# suite_add_tests(<library> [NAME <exe>] [LABELS <label>...] [SHARDS <n>]
#                  [COST <seconds>] SOURCES <file>... LIBRARIES <lib>...)
# Builds one GoogleTest executable and registers it with CTest as <n> shards
# (GoogleTest's own sharding, 4 unless told) named "<library>.<exe>.<k>", so
# that `ctest -R pixtype` selects one library; run the executable itself with
# --gtest_filter to pick single tests. A shard is one process: under the
# sanitizers a process start costs about a second, which registering every
# test on its own would pay again for each test.
# COST is about how long one shard runs: CTest starts the costliest tests
# first when it runs tests in parallel, so that a long one does not start last
# and hold up the run after the rest have ended (a fresh build has no timings
# of earlier runs for CTest to go by).
# An executable labelled "tsan" joins the target tsan_tests (made by
# suite_add_tsan_target), which the ThreadSanitizer run of scripts/test builds
# instead of everything. Register tests for that run through this function:
# only executables registered here are built there.
function(suite_add_tests library)
  cmake_parse_arguments(ARG "" "NAME;SHARDS;COST" "SOURCES;LIBRARIES;LABELS" ${ARGN})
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
    if(ARG_COST)
      set_tests_properties(${test} PROPERTIES COST ${ARG_COST})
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

# suite_compile_test_sources_for_debugging(): in the sanitizer builds, every
# source file below a tests/ folder is compiled with -Og (after the build
# type's -O1), whichever target holds it. The test programs' own code is about
# two thirds of the AddressSanitizer build's compile time, and -Og compiles it
# in about a third less time, as -O0 does; unlike -O0 it still inlines small
# functions and keeps values in registers, so the test code that walks large
# images runs about as fast as before. The code under test (the libraries, and
# the compiler helper's sources built into its tests) keeps the build type's
# flags, and the sanitizers check test code the same at -Og. Called once, after
# every folder has been added.
function(suite_compile_test_sources_for_debugging)
  if(NOT (SUITE_SANITIZE OR SUITE_TSAN))
    return()
  endif()
  suite_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
      if(NOT source MATCHES "/tests/")
        continue()
      endif()
      # Source properties belong to the folder of the target: once per folder.
      get_property(options SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(NOT "-Og" IN_LIST options)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Og)
      endif()
    endforeach()
  endforeach()
endfunction()

# suite_collect_targets(<var> <dir>): the targets defined in <dir> and every
# folder added below it.
function(suite_collect_targets var dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    suite_collect_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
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
