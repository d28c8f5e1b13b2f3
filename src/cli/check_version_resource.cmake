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

# The resource's texts are UTF-16, each value after its key and some padding: look for
# the key and the value as UTF-16 bytes in the file.
file(READ "${PROGRAM}" bytes HEX)
function(utf16_hex text out)
  string(HEX "${text}" ascii)
  string(REGEX REPLACE "(..)" "\\100" wide "${ascii}")
  set(${out} "${wide}" PARENT_SCOPE)
endfunction()
foreach(pair "FileVersion;${VERSION}.0" "ProductVersion;${VERSION}")
  list(GET pair 0 key)
  list(GET pair 1 want)
  utf16_hex("${key}" keyHex)
  utf16_hex("${want}" wantHex)
  string(FIND "${bytes}" "${keyHex}0000" keyAt)
  if(keyAt LESS 0)
    message(FATAL_ERROR "no ${key} in ${PROGRAM}")
  endif()
  string(SUBSTRING "${bytes}" ${keyAt} 200 near)
  string(FIND "${near}" "${wantHex}0000" valueAt)
  if(valueAt LESS 0)
    message(FATAL_ERROR "${key} in ${PROGRAM} is not \"${want}\"")
  endif()
endforeach()
message(STATUS "version resource: ${VERSION}")
