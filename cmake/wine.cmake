# Tests of the cross-built programs run under Wine, each build with a prefix
# of its own inside the build tree, prepared once before the first test.
set(TV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

set(TV_WINE_FIXTURE wine.${CMAKE_SYSTEM_PROCESSOR})
add_test(NAME ${TV_TEST_PREFIX}wine_prefix COMMAND ${CMAKE_BINARY_DIR}/wine-run --prepare)
set_tests_properties(${TV_TEST_PREFIX}wine_prefix PROPERTIES FIXTURES_SETUP ${TV_WINE_FIXTURE} TIMEOUT 300)

# A test program of this build, run under Wine after the prefix is ready.
function(tv_add_wine_test name target)
  add_test(NAME ${TV_TEST_PREFIX}${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${TV_TEST_PREFIX}${name} PROPERTIES FIXTURES_REQUIRED ${TV_WINE_FIXTURE} TIMEOUT 600
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
