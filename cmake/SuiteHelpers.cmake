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
# Tests run without the user's shader cache (SUITE_SHADER_CACHE=off): each
# compile reaches a helper, as the tests of the helpers expect, and no test
# writes into the home folder. The cache's own tests choose their folders.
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
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard};SUITE_SHADER_CACHE=off")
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

# suite_compile_test_sources_for_debugging(): in the sanitizer builds, test
# code is compiled with -Og (after the build type's -O1). The test programs'
# own code is about half of the AddressSanitizer build's compile time, and -Og
# compiles it in about a third less time, as -O0 does; unlike -O0 it still
# inlines small functions and keeps values in registers, so the test code that
# walks large images runs about as fast as before. The code under test (the
# libraries) keeps the build type's flags, and the sanitizers check test code
# the same at -Og. A target whose own sources all lie below a tests/ folder (or
# are generated into the build folder) takes -Og as a target option, so that
# its sources stay in its unity batches; in a target that also compiles code
# from outside tests/, only the test sources take it, each on its own (a source
# with options of its own is compiled outside the batches). Called once, after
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
    suite_absolute_sources(sources ${target})
    set(test_sources)
    set(code_sources)
    foreach(source ${sources})
      if(source MATCHES "/tests/")
        list(APPEND test_sources ${source})
      else()
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} generated)
        if(NOT generated)
          list(APPEND code_sources ${source})
        endif()
      endif()
    endforeach()
    if(NOT test_sources)
      continue()
    endif()
    if(NOT code_sources)
      set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -Og)
      continue()
    endif()
    foreach(source ${test_sources})
      # Source properties belong to the folder of the target: once per folder.
      get_property(options SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(NOT "-Og" IN_LIST options)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Og)
      endif()
    endforeach()
  endforeach()
endfunction()

# suite_absolute_sources(<var> <target>): the target's source files as
# absolute paths, leaving out generator expressions.
function(suite_absolute_sources var target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(found)
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
    list(APPEND found ${source})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# suite_leave_out_of_unity_batches(): with unity builds on (SUITE_UNITY), each
# target's sources are compiled in batches of several files, one translation
# unit each. Two kinds of source are compiled on their own instead: those that
# include the X11 or EGL headers, directly or through a header of this project
# (those headers define names such as Window, None, Bool and Status as types
# and macros, which would break every file after them in a batch), and those
# generated into the build folder. Called once, after every folder has been
# added.
function(suite_leave_out_of_unity_batches)
  if(NOT SUITE_UNITY)
    return()
  endif()
  set(pattern "#[ \t]*include[ \t]*[<\"](X11/|EGL/|epoxy/egl|SDL_syswm|SDL2/SDL_syswm)")
  # The headers that bring in the window system, followed through includes
  # until no more are found.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/zarn/*.h
    ${PROJECT_SOURCE_DIR}/pixtype/*.h ${PROJECT_SOURCE_DIR}/hostimg/*.h)
  set(marked)
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(header ${headers})
      if(header IN_LIST marked)
        continue()
      endif()
      suite_includes_any(hit ${header} "${pattern}" "${marked}")
      if(hit)
        list(APPEND marked ${header})
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
  suite_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    suite_absolute_sources(sources ${target})
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cpp|cc|c)$")
        continue()
      endif()
      # The embedded files' generated sources repeat their names from file
      # to file.
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} generated)
      if(generated)
        set(hit TRUE)
      else()
        suite_includes_any(hit ${source} "${pattern}" "${marked}")
      endif()
      if(hit)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# suite_includes_any(<var> <file> <pattern> <headers>): whether <file> has an
# include line that matches <pattern> or names one of <headers> (absolute
# paths; an include names a header whose path ends with what it includes).
function(suite_includes_any var file pattern headers)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "${pattern}")
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "[<\"]([^<>\"]+)[>\"]")
      set(included "/${CMAKE_MATCH_1}")
      string(LENGTH "${included}" length)
      foreach(header ${headers})
        string(LENGTH "${header}" header_length)
        if(header_length LESS length)
          continue()
        endif()
        math(EXPR from "${header_length} - ${length}")
        string(SUBSTRING "${header}" ${from} -1 tail)
        if(tail STREQUAL included)
          set(${var} TRUE PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endif()
  endforeach()
  set(${var} FALSE PARENT_SCOPE)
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
    # Nor does it link what it would link (glslang, built from its source,
    # would otherwise be compiled again for nothing).
    set_property(TARGET ${program} PROPERTY LINK_LIBRARIES "")
    set_property(TARGET ${program} PROPERTY RULE_LAUNCH_LINK "${PROJECT_SOURCE_DIR}/cmake/CopyInsteadOfLink.sh ${from}")
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${from})
  endforeach()
endfunction()
