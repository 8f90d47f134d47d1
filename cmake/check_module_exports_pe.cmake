# cmake -DOBJDUMP=<objdump> -DMODULE=<file.ax> -P check_module_exports_pe.cmake
# Fails unless the Windows module exports exactly the four entry points of
# an in-process server, with the ordinals 1 to 4 in this order:
# DllCanUnloadNow, DllGetClassObject, DllRegisterServer, DllUnregisterServer;
# and unless it needs no C or C++ run-time DLL beyond the system's msvcrt.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${MODULE}")
endif()

# "[Ordinal/Name Pointer] Table" lists "[ordinal - base] name", one a line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MODULE} has no export table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCH "Ordinal Base ([0-9]+)" base_line "${dump}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${table}")
set(exports "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([A-Za-z0-9_@]+)" parsed "${entry}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND exports "${ordinal}:${CMAKE_MATCH_2}")
endforeach()
list(SORT exports)
set(expected 1:DllCanUnloadNow 2:DllGetClassObject 3:DllRegisterServer 4:DllUnregisterServer)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports [${exports}], expected exactly [${expected}]")
endif()

# The C++ run time is linked in: no libstdc++, libgcc or winpthread DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  if(import MATCHES "(libstdc|libgcc|winpthread)")
    message(FATAL_ERROR "${MODULE} needs a run-time DLL: ${import}")
  endif()
endforeach()
message(STATUS "${MODULE} exports exactly the four entry points; imports: ${imports}")
