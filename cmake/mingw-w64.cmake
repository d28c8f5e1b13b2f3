# Toolchain for a static 64-bit Windows build of sheetsort with Debian's mingw-w64.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DSHEETSORT_WIN_DEPS=<prefix printed by scripts/windows-deps.sh>
#
# scripts/windows-build.sh does all of this. The libraries Debian has no mingw build of
# (qpdf, libjpeg, GoogleTest) come from SHEETSORT_WIN_DEPS (or the environment variable of
# the same name); zlib comes from Debian's libz-mingw-w64-dev. nlohmann_json is header-only:
# windows-deps.sh copies the host's headers and CMake package files into the same prefix,
# so find_package() finds it there and the host's /usr/include never reaches the compiler.
# scripts/windows-deps.sh builds its libraries with this file too, without a prefix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SHEETSORT_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix threading variant: the win32 one has no std::thread, std::mutex or
# std::condition_variable.
set(CMAKE_C_COMPILER ${SHEETSORT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SHEETSORT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SHEETSORT_MINGW_TRIPLE}-windres)
set(PKG_CONFIG_EXECUTABLE ${SHEETSORT_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the mingw target")

# The prefix with the static mingw builds of the libraries (optional: the dependency
# builds themselves run without one).
if(NOT SHEETSORT_WIN_DEPS AND DEFINED ENV{SHEETSORT_WIN_DEPS})
  set(SHEETSORT_WIN_DEPS "$ENV{SHEETSORT_WIN_DEPS}")
endif()
set(SHEETSORT_WIN_DEPS "${SHEETSORT_WIN_DEPS}" CACHE PATH "Prefix with the static mingw builds of qpdf, libjpeg and GoogleTest")
# try_compile() projects re-read this file: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SHEETSORT_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${SHEETSORT_MINGW_TRIPLE})
if(SHEETSORT_WIN_DEPS)
  if(NOT IS_DIRECTORY "${SHEETSORT_WIN_DEPS}")
    message(FATAL_ERROR "SHEETSORT_WIN_DEPS=${SHEETSORT_WIN_DEPS} is not a folder; run scripts/windows-deps.sh")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${SHEETSORT_WIN_DEPS}")
  # pkg-config files (libqpdf.pc) are looked up through CMAKE_PREFIX_PATH, not the root path.
  list(APPEND CMAKE_PREFIX_PATH "${SHEETSORT_WIN_DEPS}")
endif()
# Build tools run on the host; headers, libraries and packages come only from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests() run the Windows test executables through wine.
# Debian 12 has no /usr/bin/wine64; the 64-bit loader lives here. It is started without
# address randomisation: Debian builds it without its preloader, and about one start in two
# thousand the kernel put its heap where Windows programs expect a fixed page (0x7ffe0000),
# and the program ended with status 1 before it ran ("failed to map the shared user data").
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/setarch -R /usr/lib/wine/wine64)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Program entry. When the program's entry point is wmain (wide arguments, converted to
# UTF-8), its executable alone must link with -municode; test executables keep main().
# The executable's CMakeLists applies this to its own target:
#   if(WIN32) target_link_options(sheetsort PRIVATE ${SHEETSORT_WIN_ENTRY_LINK_OPTIONS}) endif()
set(SHEETSORT_WIN_ENTRY_LINK_OPTIONS -municode)
