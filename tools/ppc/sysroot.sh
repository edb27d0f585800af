#!/usr/bin/env bash
# Cross-builds the libraries the PowerPC programs link, from Debian source packages, into a sysroot
# prefix. Each library is one step, kept and reused while its commands and its package's version are
# unchanged, so adding a library builds that library only. By default the sysroot is built in the
# machine's cache folder ($PPC_SYSROOT_CACHE, else $XDG_CACHE_HOME or ~/.cache), so fresh clones reuse
# it, and build/ppc-sysroot links to it.
#   tools/ppc/sysroot.sh [PREFIX]
# The glibc, libstdc++ and libatomic of the cross compiler stay in /usr/powerpc-linux-gnu.
# OpenGL (Mesa) is not cross-built: a stand-in library of no-op GL entry points lets the programs link;
# with no GL driver SDL makes no GL context, so the programs run headless and never call it. OpenAL Soft
# and freealut are not cross-built either: the Debian archive this project reaches answers 404 for
# openal-soft 1:1.19.1-2's sources and for freealut 1.1.0-6's Debian changes. Stand-ins that open no
# device let the programs link, and they run silent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
prefix=${1:-${PPC_SYSROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-ppc-sysroot}}
if [[ $# -eq 0 ]]; then
  mkdir -p "$top/build"
  ln -sfn "$prefix" "$top/build/ppc-sysroot"
fi
host=powerpc-linux-gnu
jobs=${PPC_JOBS:-3}

"$here/install-deps.sh"

# apt-get source needs the source lists: add them beside the binary ones when missing.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" ]] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"/etc/apt/sources.list.d/src-$(basename "$f")"
  done
  if [[ -s /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/src-sources.list
  fi
  apt-get update -qq
fi

mkdir -p "$prefix/.steps"
work="$prefix.work"
src() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""
cross_flags="-O2 -g0 -fPIC -D_FILE_OFFSET_BITS=64"
cmake_cross=(-G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=powerpc
  -DCMAKE_C_COMPILER=$host-gcc -DCMAKE_CXX_COMPILER=$host-g++
  -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$host" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_C_FLAGS="$cross_flags" -DCMAKE_CXX_FLAGS="$cross_flags")
autotools_cross=(--host=$host --prefix="$prefix" --libdir="$prefix/lib" --disable-static
  CC=$host-gcc CFLAGS="$cross_flags")

# Lua 5.1: the library only, as the engine links it (static, lua5.1.pc, headers in include/lua5.1).
step_lua5.1() {
  local lua
  lua=$(src lua5.1)
  mkdir -p "$prefix/include/lua5.1" "$prefix/lib/pkgconfig" "$work/lua-obj"
  echo "#define DEB_HOST_MULTIARCH \"$host\"" >"$lua/src/lua5.1-deb-multiarch.h"
  for c in "$lua"/src/*.c; do
    case "$(basename "$c")" in lua.c | luac.c | print.c) continue ;; esac
    echo "$c"
  done | xargs -P "$jobs" -I{} sh -c \
    "$host-gcc $cross_flags -DLUA_USE_POSIX -DLUA_USE_DLOPEN -c {} -o $work/lua-obj/\$(basename {} .c).o"
  $host-ar rcs "$prefix/lib/liblua5.1.a" "$work"/lua-obj/*.o
  cp "$lua"/src/lua.h "$lua"/src/luaconf.h "$lua"/src/lualib.h "$lua"/src/lauxlib.h "$lua"/etc/lua.hpp \
    "$lua"/src/lua5.1-deb-multiarch.h "$prefix/include/lua5.1/"
  cat >"$prefix/lib/pkgconfig/lua5.1.pc" <<EOF2
Name: Lua
Description: Lua 5.1 language engine (cross-built)
Version: 5.1.5
Cflags: -I$prefix/include/lua5.1
Libs: -L$prefix/lib -llua5.1 -lm -ldl
EOF2
}

# GoogleTest and GoogleMock, static.
step_googletest() {
  cmake -S "$(src googletest)" -B "$work/gtest-build" "${cmake_cross[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$work/gtest-build" -j "$jobs" --target install >/dev/null
}

# libplist, shared; no Python bindings. Its configure prefers clang unless told the compilers.
step_libplist() {
  (cd "$(src libplist)" && { [[ -x configure ]] || NOCONFIGURE=1 ./autogen.sh >/dev/null; } &&
    ./configure -q --host=$host --prefix="$prefix" --libdir="$prefix/lib" --without-cython --disable-static \
      CC=$host-gcc CXX=$host-g++ CFLAGS="$cross_flags" CXXFLAGS="$cross_flags" >/dev/null &&
    make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# The OpenGL stand-in: libOpenGL and libGLX as the CMake OpenGL package looks for them, with the host's
# (architecture-independent) GL headers. Every entry point returns 0 and is never reached.
step_opengl() {
  mkdir -p "$prefix/include" "$work"
  cp -r /usr/include/GL /usr/include/KHR "$prefix/include/"
  grep -ohE '^GLAPI [^(]*[ *](gl[A-Za-z0-9_]+) *\(' /usr/include/GL/gl.h /usr/include/GL/glext.h |
    sed -E 's/.*[ *](gl[A-Za-z0-9_]+) *\($/int \1(void) { return 0; }/' | sort -u >"$work/gl-standin.c"
  $host-gcc $cross_flags -shared -Wl,-soname,libOpenGL.so.0 "$work/gl-standin.c" -o "$prefix/lib/libOpenGL.so.0"
  ln -sf libOpenGL.so.0 "$prefix/lib/libOpenGL.so"
  grep -ohE '[ *](glX[A-Za-z0-9_]+) *\(' /usr/include/GL/glx.h |
    sed -E 's/^[ *](glX[A-Za-z0-9_]+) *\($/int \1(void) { return 0; }/' | sort -u >"$work/glx-standin.c"
  $host-gcc $cross_flags -shared -Wl,-soname,libGLX.so.0 "$work/glx-standin.c" -o "$prefix/lib/libGLX.so.0"
  ln -sf libGLX.so.0 "$prefix/lib/libGLX.so"
}

# SDL2, shared, with only the drivers that need no other library: no X11 or Wayland video, no sound servers.
step_libsdl2() {
  cmake -S "$(src libsdl2)" -B "$work/sdl-build" "${cmake_cross[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_X11=OFF -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_RPI=OFF \
    -DSDL_ALSA=OFF -DSDL_PULSEAUDIO=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_ESD=OFF \
    -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_LIBUDEV=OFF \
    -DSDL_HIDAPI=OFF -DSDL_OSS=OFF -DSDL_DIRECTFB=OFF -DSDL_OFFSCREEN=ON -DSDL_DUMMYAUDIO=ON >/dev/null
  cmake --build "$work/sdl-build" -j "$jobs" --target install >/dev/null
}

# stb (image decoding and DXT compression), shared, by its own makefile.
step_libstb() {
  make -s -C "$(src libstb)" -j "$jobs" CC=$host-gcc AR=$host-ar CFLAGS="$cross_flags" MULTIARCH=$host \
    PREFIX="$prefix" LIBDIR=lib install-shared install-header >/dev/null
}

# meshoptimizer (the triangle-strip generator), static, with its CMake package.
step_meshoptimizer() {
  cmake -S "$(src meshoptimizer)" -B "$work/meshopt-build" "${cmake_cross[@]}" -DMESHOPT_BUILD_SHARED_LIBS=OFF \
    -DMESHOPT_BUILD_DEMO=OFF -DMESHOPT_BUILD_GLTFPACK=OFF >/dev/null
  cmake --build "$work/meshopt-build" -j "$jobs" --target install >/dev/null
}

# Ogg, Vorbis (with vorbisfile and vorbisenc) and Speex, shared, libraries only; Vorbis needs Ogg.
autotools_step() {
  (cd "$(src "$1")" && ./configure -q "${autotools_cross[@]}" --disable-oggtest --disable-docs --disable-examples \
    --disable-binaries >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}
step_libogg() { autotools_step libogg; }
step_libvorbis() { autotools_step libvorbis; }
step_speex() { autotools_step speex; }

# The OpenAL and ALUT stand-ins, with the host's (architecture-independent) AL headers: no device opens,
# so the DirectSound emulation reports that it has no sound and the game goes on silent.
step_openal() {
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$work"
  cp -r /usr/include/AL "$prefix/include/"
  grep -ohE '^(AL_API|ALC_API) [^(]*[ *](al[A-Za-z0-9_]+) *\(' /usr/include/AL/al.h /usr/include/AL/alc.h |
    sed -E 's/.*[ *](al[A-Za-z0-9_]+) *\($/int \1(void) { return 0; }/' | sort -u >"$work/al-standin.c"
  $host-gcc $cross_flags -shared -Wl,-soname,libopenal.so.1 "$work/al-standin.c" -o "$prefix/lib/libopenal.so.1"
  ln -sf libopenal.so.1 "$prefix/lib/libopenal.so"
  cat >"$work/alut-standin.c" <<'EOF2'
#include <AL/alut.h>
ALboolean alutInit(int *argc, char **argv) { (void)argc; (void)argv; return AL_FALSE; }
ALboolean alutExit(void) { return AL_FALSE; }
ALenum alutGetError(void) { return ALUT_ERROR_OPEN_DEVICE; }
const char *alutGetErrorString(ALenum error) { (void)error; return "There was an error opening the ALC device"; }
EOF2
  $host-gcc $cross_flags -I"$prefix/include" -shared -Wl,-soname,libalut.so.0 "$work/alut-standin.c" -o "$prefix/lib/libalut.so.0"
  ln -sf libalut.so.0 "$prefix/lib/libalut.so"
  cat >"$prefix/lib/pkgconfig/openal.pc" <<EOF2
Name: OpenAL
Description: OpenAL stand-in that opens no device (cross-built)
Version: 1.19.1
Cflags: -I$prefix/include
Libs: -L$prefix/lib -lopenal
EOF2
  cat >"$prefix/lib/pkgconfig/freealut.pc" <<EOF2
Name: freealut
Description: ALUT stand-in that opens no device (cross-built)
Version: 1.1.0
Requires: openal
Cflags: -I$prefix/include
Libs: -L$prefix/lib -lalut
EOF2
}

# Not a library the programs link: the SIGILL handler preloaded into them under qemu-ppc, which runs the
# POWER9 forms of mffs in glibc's libm as the real 750 and 7450 do (see the source).
step_qemu-shim() {
  $host-gcc $cross_flags -Wall -Wextra -shared "$here/qemu-mffs-shim.c" -o "$prefix/lib/qemu-mffs-shim.so"
}

# Steps in build order (a library before those that link it): a Debian source package, or a stand-in
# ("-"). A step's stamp is its package's version and a hash of its commands.
steps=(lua5.1 googletest libplist opengl:- libsdl2 libstb meshoptimizer libogg libvorbis speex openal:- qemu-shim:-)
for s in "${steps[@]}"; do
  name=${s%%:*} package=${s%%:*}
  [[ $s == *:- ]] && package=""
  version=-
  if [[ -n $package ]]; then
    version=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
    [[ -n "$version" ]] || { apt-get update -qq; version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1); }
  fi
  stamp="$version $( (declare -f "step_$name"; declare -f autotools_step; declare -p cross_flags
    [[ $name != qemu-shim ]] || cat "$here/qemu-mffs-shim.c") | sha256sum | cut -c1-16)"
  [[ -f "$prefix/.steps/$name" && "$(cat "$prefix/.steps/$name")" == "$stamp" ]] && continue
  echo "sysroot: $name $version" >&2
  rm -rf "$work"
  mkdir -p "$work"
  if [[ -n $package ]]; then
    (cd "$work" && { apt-get source -qq "$package" >/dev/null 2>&1 || apt-get source "$package"; })
  fi
  "step_$name"
  echo "$stamp" >"$prefix/.steps/$name"
  rm -rf "$work"
done
