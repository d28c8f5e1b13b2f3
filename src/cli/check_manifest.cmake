# Checks that sheetsort.exe carries its application manifest where Windows looks for it:
# a resource of type 24 (RT_MANIFEST) with id 1, of the manifest file's size, whose text
# declares long paths and the UTF-8 code page.
#   cmake -DPROGRAM=<sheetsort.exe> -DOBJDUMP=<mingw objdump> -P check_manifest.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} is not built")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${rc}")
endif()

# objdump lists the resource tree as type, name, language, then the leaf with its size.
file(SIZE "${CMAKE_CURRENT_LIST_DIR}/sheetsort.exe.manifest" manifest_size)
math(EXPR manifest_size_hex "${manifest_size}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" manifest_size_hex "${manifest_size_hex}")
set(tree "Entry: ID: 0x000018,[^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x000001,[^\n]*\n")
string(APPEND tree "[^\n]*Language Table[^\n]*\n[^\n]*Entry: ID: 0x[0-9a-f]+,[^\n]*\n")
string(APPEND tree "[^\n]*Leaf: [^\n]*Size: 0x0*${manifest_size_hex},")
if(NOT headers MATCHES "${tree}")
  message(FATAL_ERROR "no manifest resource (type 24, id 1, ${manifest_size} bytes) in ${PROGRAM}:\n${headers}")
endif()

file(STRINGS "${PROGRAM}" settings REGEX "<(longPathAware|activeCodePage) ")
foreach(want "longPathAware[^>]*>true</longPathAware>" "activeCodePage[^>]*>UTF-8</activeCodePage>")
  if(NOT settings MATCHES "${want}")
    message(FATAL_ERROR "the manifest in ${PROGRAM} lacks ${want}: ${settings}")
  endif()
endforeach()
message(STATUS "manifest embedded: ${settings}")
