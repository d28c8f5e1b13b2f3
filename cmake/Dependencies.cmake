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
# libdeflate inflates content streams outside qpdf, several times faster (fast_inflate.h).
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# libjpeg (the one qpdf links) decodes JPEG images for colour detection directly, so that
# decoding can stop early without an exception crossing qpdf (color_jpeg.h).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# jemalloc serves every allocation of the program on Linux, the PDF library's among them:
# reading a document makes and frees millions of small objects, which glibc's allocator
# served more slowly (the 10,000-page benchmark file: a colour report about a tenth
# faster, a join of it twice a third faster, each with less memory). Not in sanitizer
# builds, whose runtimes bring their own allocator, nor in the Windows build, one static
# program on the system's allocator.
if(WIN32 OR SHEETSORT_SANITIZE)
  set(jemalloc_default OFF)
else()
  set(jemalloc_default ON)
endif()
option(SHEETSORT_JEMALLOC "Link the program with jemalloc (libjemalloc-dev)" ${jemalloc_default})
if(SHEETSORT_JEMALLOC)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()
# libxlsxwriter writes the Excel workbooks (report -f xlsx); it brings its own zip writer.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
if(CMAKE_CROSSCOMPILING AND WIN32)
  # Linked by name from the static prefix (-lxlsxwriter -lz): the paths pkg-config
  # resolved would name mingw's import library of the zlib DLL beside the static one.
  set_property(TARGET PkgConfig::XLSXWRITER PROPERTY
    INTERFACE_LINK_DIRECTORIES ${XLSXWRITER_STATIC_LIBRARY_DIRS})
  set_property(TARGET PkgConfig::XLSXWRITER PROPERTY
    INTERFACE_LINK_LIBRARIES ${XLSXWRITER_STATIC_LIBRARIES})
endif()
find_package(nlohmann_json 3 REQUIRED)
if(SHEETSORT_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

# The tests' sources are compiled in batches: each batch is one generated file that includes
# a few of them, so GoogleTest's and the standard library's headers are read, and their
# templates instantiated, once a batch instead of once a file. That takes about 40% off the
# tests' compile time, in every configuration the tests are built for. CMake's own unity
# builds name the sources by absolute path, so each checkout would compile different text
# and ccache could not share its objects between checkouts in different folders; these batch
# files name their sources relative to themselves. The sources of a batch share one
# translation unit: the helpers in their unnamed namespaces must have distinct names.
set(SHEETSORT_TEST_BATCH_SIZE 4 CACHE STRING
    "Test sources compiled together in one translation unit (1: each on its own)")

# Sets OUT to the batch files of test NAME that include SOURCES.
function(sheetsort_test_batches name out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  set(batches "")
  set(content "")
  set(count 0)
  list(LENGTH ARGN left)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    file(RELATIVE_PATH relative ${dir} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL SHEETSORT_TEST_BATCH_SIZE OR left EQUAL 0)
      list(LENGTH batches index)
      set(batch ${dir}/batch_${index}.cc)
      # Written only when its text changes, so an unchanged batch is not compiled again.
      file(GENERATE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batches ${batch})
      set(content "")
      set(count 0)
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# Adds a unit-test executable NAME from SOURCES linked with LIBS, registered with CTest.
function(sheetsort_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT SHEETSORT_TESTS)
    return()
  endif()
  sheetsort_test_batches(${name} batches ${ARG_SOURCES})
  add_executable(${name} ${batches})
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
  # LABELS: CTest labels of every test of the suite ("slow": runs that take tens of seconds,
  # which `ctest -L slow` selects and `ctest -LE slow` leaves out).
  set(properties "")
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
