#!/bin/sh
# Configures Debian's qtbase 6.4.2 source for x86_64-w64-mingw32: shared, Release, only what
# Quillmoor needs, with the host's Qt tools. SRC (the unpacked source with
# qt-directwrite-without-direct2d.patch applied), PREFIX and BUILD come from the environment;
# then `cmake --build BUILD && cmake --install BUILD`.
set -e
SRC=${SRC:?set SRC to the unpacked qt6-base 6.4.2 source}
PREFIX=${PREFIX:?set PREFIX to the install folder}
HERE=$(cd "$(dirname "$0")" && pwd)
exec nice -n 10 cmake -G Ninja -S "$SRC" -B "${BUILD:?set BUILD to a build folder}" \
  -DCMAKE_TOOLCHAIN_FILE="$HERE/../../../cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
  -DFEATURE_printsupport=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF \
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  "$@"
