# compile-program-shaders over a copy of the programs' shader folders: the
# intact copy fills the store and succeeds; with one shader broken the tool
# fails, names the file and leaves no store behind.
#   cmake -DTOOL=<tool> -DSOURCE=<source folder> -DSCRATCH=<folder> -P CompileProgramShadersTest.cmake
file(REMOVE_RECURSE ${SCRATCH})
foreach(program vandril fennoth trelvin)
  file(COPY ${SOURCE}/src/${program}/shaders/hlsl DESTINATION ${SCRATCH}/tree/src/${program}/shaders)
endforeach()

execute_process(COMMAND ${TOOL} ${SCRATCH}/store ${SCRATCH}/tree RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the intact shaders did not compile (${result}):\n${errors}")
endif()
file(GLOB entries ${SCRATCH}/store/*.shader)
list(LENGTH entries count)
# Imgui (2 stages), Default (2), Texture.vs, 21 Texture.ps variants, and the
# background programs' vertex and pixel stages with and without IMAGE_BACKGROUND.
if(count LESS 8)
  message(FATAL_ERROR "expected the store to hold the programs' shaders, found ${count} entries")
endif()

file(APPEND ${SCRATCH}/tree/src/fennoth/shaders/hlsl/Texture.ps "\nfloat4 broken() { return undefinedName; }\n")
execute_process(COMMAND ${TOOL} ${SCRATCH}/store ${SCRATCH}/tree RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "a broken shader compiled")
endif()
string(FIND "${errors}" "src/fennoth/shaders/hlsl/Texture.ps" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the failure does not name the broken file:\n${errors}")
endif()
if(EXISTS ${SCRATCH}/store)
  message(FATAL_ERROR "a failed build left a store behind")
endif()
file(REMOVE_RECURSE ${SCRATCH})
