#!/usr/bin/env bash
# Prepares a Debian host for the Windows build of sheetsort and prints the prefix that
# holds the static mingw-w64 libraries (the only line on standard output).
#
#   deps=$(scripts/windows-deps.sh)
#   cmake ... -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSHEETSORT_WIN_DEPS="$deps"
#
# 1. Installs the cross compiler, wine and the host tools from Debian's packages (apt runs
#    only for what is missing).
# 2. Debian has no mingw builds of libjpeg, qpdf, libdeflate, libxlsxwriter or GoogleTest:
#    builds them statically with cmake/mingw-w64.cmake from Debian's own sources (the
#    versions apt offers for the host's libqpdf-dev, libjpeg62-turbo-dev, libdeflate-dev and
#    libxlsxwriter-dev, Debian's patches
#    applied; the source
#    entries are added for the download only) and from /usr/src/googletest, and copies
#    the header-only nlohmann_json beside them.
#    The result lives outside the clone, in $SHEETSORT_MINGW_CACHE/<key> (default
#    /var/cache/sheetsort-mingw), where <key> hashes this script, the toolchain file,
#    the compiler and the package versions: a fresh clone on the same machine reuses it,
#    any change to the recipe builds a new one. It is built in a temporary folder beside
#    it and renamed into place in one step, so a prefix that exists is complete. Prefixes
#    of other recipes that no run has used for 30 days are removed after a build.
#
# Environment: SHEETSORT_MINGW_CACHE (cache folder), JOBS (parallel compile jobs).
set -euo pipefail

# -h/--help prints the comment above; the script takes no arguments.
if (($#)); then
  case $1 in
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
  esac
  echo "windows-deps.sh: takes no arguments, not \"$1\" (see --help)" >&2
  exit 2
fi

triple=x86_64-w64-mingw32
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain=$repo/cmake/mingw-w64.cmake
jobs=${JOBS:-$(nproc)}

# Messages on stderr, with the seconds since the start.
log() { printf 'windows-deps: [%4ds] %s\n' "$SECONDS" "$*" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# --- 1. Debian packages --------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine wine64
  cmake make ninja-build pkg-config dpkg-dev
  nlohmann-json3-dev   # headers copied into the prefix
  googletest           # sources in /usr/src/googletest
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  aptlog=$(mktemp)
  # apt's output is shown only on failure: debconf talks even when all goes well.
  { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"; } >"$aptlog" 2>&1 || { cat "$aptlog" >&2; rm -f "$aptlog"; exit 1; }
  rm -f "$aptlog"
  log "installed"
fi

# --- 2. The cache key ----------------------------------------------------------------
# "name=version" of the source package of each binary package named (apt's candidate),
# one a line, in the order asked. One apt-cache call: each one costs about 2 s here.
source_versions() {
  apt-cache show --no-all-versions "$@" | awk -F': ' -v want="$*" '
    function put() {
      if (pkg == "") return
      if (src == "") src = pkg
      # "Source: name (version)" when the binary was built from another version.
      if (match(src, / \(.*\)$/)) { ver = substr(src, RSTART + 2, RLENGTH - 3); src = substr(src, 1, RSTART - 1) }
      out[pkg] = src "=" ver
      pkg = src = ver = ""
    }
    /^Package:/ { pkg = $2 } /^Source:/ { src = $2 } /^Version:/ { ver = $2 }
    /^$/ { put() }
    END {
      put()
      n = split(want, names, " ")
      for (i = 1; i <= n; i++) print out[names[i]]
    }'
}
{ read -r qpdf_src; read -r jpeg_src; read -r deflate_src; read -r xlsx_src; } < <(source_versions libqpdf-dev libjpeg62-turbo-dev libdeflate-dev libxlsxwriter-dev)
key=$(
  {
    cat "${BASH_SOURCE[0]}" "$toolchain"
    echo "$qpdf_src" "$jpeg_src" "$deflate_src" "$xlsx_src"
    # The compiler, the Windows headers and libraries, and the sources taken from the host.
    dpkg-query -W -f='${Package}=${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
      libz-mingw-w64-dev googletest nlohmann-json3-dev
  } | sha256sum | cut -c1-16
)

if [ -n "${SHEETSORT_MINGW_CACHE:-}" ]; then
  cache=$SHEETSORT_MINGW_CACHE
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/sheetsort-mingw
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/sheetsort-mingw
fi
prefix=$cache/$key

if [ -d "$prefix" ]; then
  touch "$prefix" 2>/dev/null || true  # marks it as used, see the clean-up at the end
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One build per cache at a time; a second caller waits and then finds the prefix.
exec 9>"$cache/.lock"
flock 9
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi
# Build folders left by runs that were killed (a live one would hold the lock).
rm -rf "$cache"/.build-*

log "building $qpdf_src, $jpeg_src, $deflate_src, $xlsx_src and googletest for $triple into $prefix"
work=$(mktemp -d "$cache/.build-$key-XXXXXX")
srclist=/etc/apt/sources.list.d/sheetsort-deb-src.sources
cleanup() {
  rm -rf "$work"
  if [ -e "$srclist" ]; then
    $sudo rm -f "$srclist"
    $sudo apt-get update -qq || true
  fi
}
trap cleanup EXIT

# Everything is installed below $stage$prefix (DESTDIR), so that the paths written into
# pkg-config and CMake package files are already the final ones.
stage=$work/stage
mkdir -p "$work/src" "$stage$prefix"

# --- 3. Debian's sources of qpdf, libjpeg-turbo and libdeflate --------------------------
# A deb-src twin of the system's Debian entries, present only while downloading.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$srclist" >/dev/null
elif [ -f /etc/apt/sources.list ]; then
  srclist=/etc/apt/sources.list.d/sheetsort-deb-src.list
  sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list | $sudo tee "$srclist" >/dev/null
else
  log "no Debian source list found under /etc/apt"
  exit 1
fi
$sudo apt-get update -qq
(
  cd "$work/src"
  # Its stderr is shown only on failure: as root it always warns about an unsandboxed download.
  apt-get source -qq --download-only "$qpdf_src" "$jpeg_src" "$deflate_src" "$xlsx_src" >/dev/null 2>"$work/apt-source.log" ||
    { cat "$work/apt-source.log" >&2; exit 1; }
  # dpkg-source applies Debian's patches (security fixes among them).
  for name in qpdf libjpeg-turbo libdeflate libxlsxwriter; do
    dpkg-source -x "$(ls "${name}"_*.dsc)" "$name" >"$work/dpkg-source.log" 2>&1 ||
      { cat "$work/dpkg-source.log" >&2; exit 1; }
  done
)
$sudo rm -f "$srclist"
$sudo apt-get update -qq
log "sources unpacked"

# --- 4. Static mingw builds ----------------------------------------------------------
# Ninja for new build folders when installed, as scripts/test.sh explains.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi
cross_configure() {  # source folder, build folder, extra CMake arguments
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
}
cross_build() {  # build folder, cmake --build arguments
  local build=$1
  shift
  cmake --build "$build" -j"$jobs" "$@" >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
}
stage_install() {  # build folder, cmake --install arguments
  local build=$1
  shift
  DESTDIR=$stage cmake --install "$build" "$@" >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
}

# libjpeg-turbo: all targets (installing after building only jpeg-static fails).
log "libjpeg-turbo"
cross_configure "$work/src/libjpeg-turbo" "$work/jpeg" \
  -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
cross_build "$work/jpeg"
stage_install "$work/jpeg"

# qpdf: its configure checks name "Advapi32", but the mingw import library is
# libadvapi32.a and file names are case-sensitive here; every check would then fail
# silently and the build break much later in rijndael.h.
log "qpdf"
sed -i 's/CMAKE_REQUIRED_LIBRARIES Advapi32)/CMAKE_REQUIRED_LIBRARIES advapi32)/' \
  "$work/src/qpdf/CMakeLists.txt"
grep -q 'CMAKE_REQUIRED_LIBRARIES advapi32)' "$work/src/qpdf/CMakeLists.txt" ||
  { log "qpdf's CMakeLists.txt no longer has the Advapi32 check to fix; review the recipe"; exit 1; }
# libjpeg is named explicitly: its .pc file in the stage already points at the final prefix.
cross_configure "$work/src/qpdf" "$work/qpdf" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
  -DUSE_IMPLICIT_CRYPTO=OFF -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_DOC=OFF \
  -DLIBJPEG_H_PATH="$stage$prefix/include" -DLIBJPEG_LIB_PATH="$stage$prefix/lib/libjpeg.a"
cross_build "$work/qpdf" --target libqpdf
stage_install "$work/qpdf" --component dev

# libdeflate: its own Makefile builds the static library alone (no programs, no DLL); it
# names that library for MSVC, so it is installed under the name the linker looks for.
log "libdeflate"
make -C "$work/src/libdeflate" -j"$jobs" CC="$triple-gcc-posix" AR="$triple-ar" \
  libdeflatestatic.lib >"$work/deflate.log" 2>&1 || { tail -n 40 "$work/deflate.log" >&2; exit 1; }
mkdir -p "$stage$prefix/lib/pkgconfig" "$stage$prefix/include"
cp "$work/src/libdeflate/libdeflatestatic.lib" "$stage$prefix/lib/libdeflate.a"
cp "$work/src/libdeflate/libdeflate.h" "$stage$prefix/include/"
sed -e "s|@PREFIX@|$prefix|" -e "s|@LIBDIR@|$prefix/lib|" -e "s|@INCDIR@|$prefix/include|" \
  -e "s|@VERSION@|${deflate_src#*=}|" "$work/src/libdeflate/libdeflate.pc.in" \
  >"$stage$prefix/lib/pkgconfig/libdeflate.pc"

# libxlsxwriter with its own copy of minizip (Debian links the system's, which mingw lacks)
# over mingw's zlib, and its own tmpfileplus for scratch files: the C library's tmpfile()
# writes to the root of the drive on Windows, where a user may not write. No .pc file is
# installed by its CMake build; one is written as Debian's names it.
log "libxlsxwriter"
cross_configure "$work/src/libxlsxwriter" "$work/xlsx" \
  -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF \
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
cross_build "$work/xlsx"
stage_install "$work/xlsx"
if [ ! -f "$stage$prefix/lib/pkgconfig/xlsxwriter.pc" ]; then
  mkdir -p "$stage$prefix/lib/pkgconfig"
  printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
    'Name: libxlsxwriter' 'Description: A C library for creating Excel XLSX files' \
    "Version: ${xlsx_src#*=}" 'Cflags: -I${includedir}' 'Libs: -L${libdir} -lxlsxwriter -lz' \
    >"$stage$prefix/lib/pkgconfig/xlsxwriter.pc"
fi

# GoogleTest from Debian's googletest package, for the unit tests under wine.
log "googletest"
cross_configure /usr/src/googletest "$work/gtest"
cross_build "$work/gtest"
stage_install "$work/gtest"

# nlohmann_json: header-only, the host's headers serve. Its CMake package files locate
# the headers relative to themselves, so they point into this prefix.
cp -a /usr/include/nlohmann "$stage$prefix/include/"
mkdir -p "$stage$prefix/share/cmake"
cp -a /usr/share/cmake/nlohmann_json "$stage$prefix/share/cmake/"

# Programs and documentation of the libraries are not needed.
rm -rf "$stage$prefix/bin" "$stage$prefix/share/doc" "$stage$prefix/share/man"

mv "$stage$prefix" "$prefix"
log "done: $(du -sh "$prefix" | cut -f1)"
find "$cache" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9a-f]+' ! -name "$key" -mtime +30 \
  -exec rm -rf {} + || true
echo "$prefix"
