# Checks that sheetsort.exe carries its version resource where Windows looks for it (type
# 16, RT_VERSION, id 1) and that the file and product versions in it are the program's:
#   cmake -DPROGRAM=<sheetsort.exe> -DOBJDUMP=<mingw objdump> -DVERSION=<x.y.z>
#         -P check_version_resource.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} is not built")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${rc}")
endif()
set(tree "Entry: ID: 0x000010,[^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x000001,")
if(NOT headers MATCHES "${tree}")
  message(FATAL_ERROR "no version resource (type 16, id 1) in ${PROGRAM}:\n${headers}")
endif()

# The resource's texts are UTF-16: each value follows its key.
file(STRINGS "${PROGRAM}" texts ENCODING UTF-16LE)
foreach(pair "FileVersion;${VERSION}.0" "ProductVersion;${VERSION}")
  list(GET pair 0 key)
  list(GET pair 1 want)
  list(FIND texts "${key}" at)
  set(value "")
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET texts ${at} value)
  endif()
  if(NOT value STREQUAL want)
    message(FATAL_ERROR "${key} in ${PROGRAM} is \"${value}\", not \"${want}\"")
  endif()
endforeach()
message(STATUS "version resource: ${VERSION}")
