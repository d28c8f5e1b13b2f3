# Writes the header that names the program's version and the commit it was built from:
#
#   cmake -DSOURCE_DIR=<clone> -DOUTPUT=<header> -DVERSION=<x.y.z> -P cmake/build_info.cmake
#
# Every build runs it, so the commit is the one checked out at build time, not at configure
# time. The header is rewritten only when its text changes: after a new commit only the one
# file that includes it is compiled again. Outside a git clone (an unpacked source archive)
# the commit is left empty. A clone with uncommitted changes to tracked files is marked
# "modified".
cmake_minimum_required(VERSION 3.25)

set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  # Only a clone whose top is this source folder: an archive unpacked inside some other
  # clone must not take that clone's commit.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(rc EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # GIT_OPTIONAL_LOCKS=0: a build never writes the clone's index, which a git command the
    # developer runs at the same time may hold.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_OPTIONAL_LOCKS=0
                            "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE rc)
    if(commit AND rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND commit ", modified")
    endif()
  endif()
endif()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
set(text "// Written by cmake/build_info.cmake on every build; not to be edited.
#pragma once
#define SHEETSORT_VERSION \"${VERSION}\"
#define SHEETSORT_VERSION_MAJOR ${major}
#define SHEETSORT_VERSION_MINOR ${minor}
#define SHEETSORT_VERSION_PATCH ${patch}
#define SHEETSORT_COMMIT \"${commit}\"
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
