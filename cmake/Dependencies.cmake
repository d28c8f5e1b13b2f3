# Every dependency comes from Debian's packages (scripts/setup.sh installs them).
# The Windows cross build (cmake/mingw-w64.cmake) finds the same packages in the prefix of
# static mingw libraries that scripts/windows-deps.sh builds.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
if(CMAKE_CROSSCOMPILING AND WIN32)
  # libqpdf.a needs its private dependencies (libjpeg, zlib) on every link line.
  set_property(TARGET PkgConfig::QPDF APPEND PROPERTY
    INTERFACE_LINK_DIRECTORIES ${QPDF_STATIC_LIBRARY_DIRS})
  set_property(TARGET PkgConfig::QPDF APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES ${QPDF_STATIC_LIBRARIES})
endif()
find_package(nlohmann_json 3 REQUIRED)
if(SHEETSORT_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

# Adds a unit-test executable NAME from SOURCES linked with LIBS, registered with CTest.
function(sheetsort_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT SHEETSORT_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The tests' own code is compiled for build speed: its run time is the program's and the
  # fixtures', which keep the build's optimisation. -O1 cuts the compile time of the
  # GoogleTest-heavy files by about a third against -O3 (12 s to 8 s for one e2e file).
  target_compile_options(${name} PRIVATE -O1)
  target_compile_definitions(${name} PRIVATE
    SHEETSORT_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    SHEETSORT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # TIMEOUT: seconds for each test of a suite that is long by nature, in place of the run's
  # default.
  if(ARG_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
