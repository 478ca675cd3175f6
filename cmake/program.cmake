# Our Windows programs: GUI subsystem without a console, every warning an
# error, no exceptions and no RTTI, the version resource and the application
# manifest, and a check that nothing but system DLLs is imported.

# tv_add_program(target OUTPUT file.exe DESCRIPTION text SOURCES ... [LIBRARIES ...])
function(tv_add_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT;DESCRIPTION" "SOURCES;LIBRARIES")
  add_executable(${target} WIN32 ${arg_SOURCES})
  get_filename_component(name "${arg_OUTPUT}" NAME_WE)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  # The sources hold Portuguese texts in UTF-8; wide literals reach the
  # system as UTF-16 only if the compiler reads them as UTF-8.
  target_compile_options(${target} PRIVATE ${TV_WARNINGS} -finput-charset=UTF-8 -fno-exceptions -fno-rtti)
  tv_add_windows_resources(${target} "${arg_DESCRIPTION}" ${arg_OUTPUT} MANIFEST)
  # The runtime is linked in: a program that needs a DLL beside it is broken
  # on a user's machine even when it runs here.
  add_test(NAME ${TV_TEST_PREFIX}${target}_imports
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_pe.cmake)
endfunction()
