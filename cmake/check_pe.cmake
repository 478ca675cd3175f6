# Reads a built DLL's import and export tables with objdump: only system DLLs
# may be imported (the runtime is linked in), and the exports must be exactly
# OFX1ToXML @1 and QIFToXML @2, undecorated.
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(system_dlls kernel32.dll msvcrt.dll user32.dll shell32.dll shlwapi.dll advapi32.dll comctl32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${name}, which is not a system DLL")
  endif()
endforeach()

if(DEFINED EXPORTS)
  string(REPLACE "," ";" EXPORTS "${EXPORTS}")  # given as name@ordinal,name@ordinal
  # the ordinal table lists each export as "[index] name"; ordinal = base + index
  string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
  set(base ${CMAKE_MATCH_1})
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)+)" table "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
  set(found "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
    math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
    list(APPEND found "${CMAKE_MATCH_2}@${ordinal}")
  endforeach()
  if(NOT found STREQUAL EXPORTS)
    message(FATAL_ERROR "${DLL} exports '${found}', expected '${EXPORTS}'")
  endif()
endif()
message(STATUS "${DLL}: imports ${imports}")
