# Windows resources of the deliverables: version information from the
# project's one version number, and for programs an application manifest.
# The resource script is compiled on its own by windres, outside the targets'
# compile flags (warnings as errors mean nothing to it), and linked in as an
# object file.

set(TV_RESOURCE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# tv_add_windows_resources(target description original_filename [MANIFEST])
# The description is UTF-8 text; it reaches the resource as UTF-16.
function(tv_add_windows_resources target description original_filename)
  cmake_parse_arguments(PARSE_ARGV 3 arg "MANIFEST" "" "")
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    set(TV_FILE_TYPE VFT_DLL)
  else()
    set(TV_FILE_TYPE VFT_APP)
  endif()
  set(TV_DESCRIPTION "${description}")
  set(TV_ORIGINAL_FILENAME "${original_filename}")
  get_filename_component(TV_INTERNAL_NAME "${original_filename}" NAME_WE)
  set(TV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(TV_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(TV_MANIFEST_RESOURCE "")
  set(manifest "")
  if(arg_MANIFEST)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(TV_MANIFEST_ARCH amd64)
    else()
      set(TV_MANIFEST_ARCH x86)
    endif()
    configure_file(${TV_RESOURCE_TEMPLATES}/program.manifest.in ${dir}/${target}.manifest @ONLY)
    # CREATEPROCESS_MANIFEST_RESOURCE_ID of type RT_MANIFEST: what the loader
    # reads when the program starts.
    set(TV_MANIFEST_RESOURCE "1 24 \"${dir}/${target}.manifest\"")
    set(manifest ${dir}/${target}.manifest)
  endif()
  configure_file(${TV_RESOURCE_TEMPLATES}/version.rc.in ${dir}/${target}.rc @ONLY)
  add_custom_command(OUTPUT ${dir}/${target}.res.o
                     COMMAND ${CMAKE_RC_COMPILER} --preprocessor=${CMAKE_C_COMPILER}
                             --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
                             -O coff -i ${dir}/${target}.rc -o ${dir}/${target}.res.o
                     DEPENDS ${dir}/${target}.rc ${manifest}
                     VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${target}.res.o)
endfunction()
