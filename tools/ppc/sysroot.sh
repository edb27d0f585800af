#!/usr/bin/env bash
# Cross-builds the libraries the PowerPC programs link, from Debian source packages, into a sysroot
# prefix. Each library is one step, kept and reused while its commands and its package's version are
# unchanged, so adding a library builds that library only. By default the sysroot is built in the
# machine's cache folder ($PPC_SYSROOT_CACHE, else $XDG_CACHE_HOME or ~/.cache), so fresh clones reuse
# it, and build/ppc-sysroot links to it.
#   tools/ppc/sysroot.sh [PREFIX]
# The glibc, libstdc++ and libatomic of the cross compiler stay in /usr/powerpc-linux-gnu.
# OpenGL (Mesa) is not cross-built: a stand-in library of no-op GL entry points lets the programs link;
# with no GL driver SDL makes no GL context, so the programs run headless and never call it.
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

# OpenAL Soft, shared, with the null and wave-file drivers only (no sound servers); no utilities,
# examples or configuration files.
step_openal-soft() {
  cmake -S "$(src openal-soft)" -B "$work/openal-build" "${cmake_cross[@]}" -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
    -DALSOFT_TESTS=OFF -DALSOFT_NO_CONFIG_UTIL=ON -DALSOFT_INSTALL_CONFIG=OFF -DALSOFT_INSTALL_HRTF_DATA=OFF \
    -DALSOFT_INSTALL_AMBDEC_PRESETS=OFF -DALSOFT_INSTALL_EXAMPLES=OFF -DALSOFT_INSTALL_UTILS=OFF \
    -DALSOFT_BACKEND_ALSA=OFF -DALSOFT_BACKEND_OSS=OFF -DALSOFT_BACKEND_PIPEWIRE=OFF -DALSOFT_BACKEND_PULSEAUDIO=OFF \
    -DALSOFT_BACKEND_JACK=OFF -DALSOFT_BACKEND_SDL2=OFF -DALSOFT_BACKEND_SDL3=OFF -DALSOFT_BACKEND_PORTAUDIO=OFF \
    -DALSOFT_BACKEND_SNDIO=OFF -DALSOFT_BACKEND_SOLARIS=OFF -DALSOFT_BACKEND_WAVE=ON >/dev/null
  cmake --build "$work/openal-build" -j "$jobs" --target install >/dev/null
}

# freealut (ALUT) over OpenAL Soft, shared.
step_freealut() {
  (cd "$(src freealut)" && ./configure -q "${autotools_cross[@]}" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
    >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# FFmpeg, shared, with what the movies need only: the QuickTime demuxer and muxer, MPEG-4 part 2 and
# PCM, swscale and swresample. No AltiVec: its paths round otherwise than the C and x86 ones, and the
# programs must decode the same pictures as PlayerI1.
step_ffmpeg() {
  (cd "$(src ffmpeg)" && ./configure --prefix="$prefix" --libdir="$prefix/lib" --enable-cross-compile \
    --cross-prefix=$host- --arch=ppc --target-os=linux --pkg-config=pkg-config --extra-cflags="$cross_flags" \
    --enable-shared --disable-static --enable-pic --disable-debug --disable-doc --disable-programs \
    --disable-autodetect --disable-everything --disable-avdevice --disable-avfilter --disable-postproc \
    --disable-network --disable-altivec --disable-vsx --disable-power8 \
    --enable-demuxer=mov --enable-muxer=mov --enable-protocol=file --enable-parser=mpeg4video \
    --enable-decoder=mpeg4,pcm_s16le,pcm_s16be,pcm_u8,pcm_s8 --enable-encoder=mpeg4,pcm_s16le >/dev/null &&
    make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# Not a library the programs link: the SIGILL handler preloaded into them under qemu-ppc, which runs the
# POWER9 forms of mffs in glibc's libm as the real 750 and 7450 do (see the source).
step_qemu-shim() {
  $host-gcc $cross_flags -Wall -Wextra -shared -Wl,-z,initfirst "$here/qemu-mffs-shim.c" -o "$prefix/lib/qemu-mffs-shim.so"
}

# Debian 12's archive here answers 404 for the sources of openal-soft 1:1.19.1-2, and Debian 13's for
# the .dsc files and Debian changes of its openal-soft and freealut. Those two are built from Debian
# 13's upstream tarballs, fetched through an apt state of their own (its source list names Debian 13
# only, so no other library moves to it): apt checks the index's signature, and the tarball's SHA-256
# is checked against the index.
next_apt=(-o Dir::State="$prefix/.apt-next/state" -o Dir::State::status="$prefix/.apt-next/status"
  -o Dir::Cache="$prefix/.apt-next/cache" -o Dir::Etc::SourceList="$prefix/.apt-next/sources.list"
  -o Dir::Etc::SourceParts="$prefix/.apt-next/parts" -o Dir::Etc::Preferences=/dev/null
  -o Dir::Etc::PreferencesParts="$prefix/.apt-next/parts" -o APT::Sandbox::User=root)
next_apt_update() {
  mkdir -p "$prefix/.apt-next/state/lists/partial" "$prefix/.apt-next/cache/archives/partial" "$prefix/.apt-next/parts"
  : >"$prefix/.apt-next/status"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    >"$prefix/.apt-next/sources.list"
  apt-get "${next_apt[@]}" update -qq
}
next_version() {
  [[ -n $(find "$prefix/.apt-next/state/lists" -name '*Sources*' 2>/dev/null) ]] || next_apt_update
  apt-cache "${next_apt[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1
}
# Unpacks the upstream tarball of Debian 13's source package $1 in the current folder.
next_source() {
  local line url file sum
  line=$(apt-get "${next_apt[@]}" source --print-uris "$1" | grep -E "\.orig\.tar\.[a-z0-9]+' " | head -1)
  [[ -n $line ]] || { echo "sysroot: no upstream tarball of $1" >&2; return 1; }
  read -r url file _ sum <<<"$line"
  url=${url//\'/}
  /usr/lib/apt/apt-helper "${next_apt[@]}" download-file "$url" "$PWD/$file" "$sum" >/dev/null ||
    { next_apt_update && /usr/lib/apt/apt-helper "${next_apt[@]}" download-file "$url" "$PWD/$file" "$sum" >/dev/null; }
  tar xf "$file"
}

# Steps in build order (a library before those that link it): a Debian 12 source package, the upstream
# tarball of a Debian 13 one (":next"), or no source ("-"). A step's stamp is its package's version
# and a hash of its commands.
steps=(lua5.1 googletest libplist opengl:- libsdl2 libstb meshoptimizer libogg libvorbis speex openal-soft:next freealut:next
  ffmpeg qemu-shim:-)
# User and system CPU time of the commands this script ran so far, in whole seconds (times runs in
# this shell: a subshell would count its own children only).
children_cpu_seconds() {
  times >"$prefix/.steps/.times"
  tail -1 "$prefix/.steps/.times" | awk '{ n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] } printf "%d\n", n }'
}
for s in "${steps[@]}"; do
  name=${s%%:*} package=${s%%:*} from=${s#*:}
  [[ $s == *:* ]] || from=""
  [[ $from == - ]] && package=""
  version=-
  if [[ $from == next ]]; then
    version=$(next_version "$package")
  elif [[ -n $package ]]; then
    version=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
    [[ -n "$version" ]] || { apt-get update -qq; version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1); }
  fi
  stamp="$version $( (declare -f "step_$name"; declare -f autotools_step; declare -p cross_flags
    [[ $name != qemu-shim ]] || cat "$here/qemu-mffs-shim.c") | sha256sum | cut -c1-16)"
  [[ -f "$prefix/.steps/$name" && "$(cat "$prefix/.steps/$name")" == "$stamp" ]] && continue
  echo "sysroot: $name $version" >&2
  rm -rf "$work"
  mkdir -p "$work"
  if [[ $from == next ]]; then
    (cd "$work" && next_source "$package")
  elif [[ -n $package ]]; then
    (cd "$work" && { apt-get source -qq "$package" >/dev/null 2>&1 || apt-get source "$package"; })
  fi
  children_cpu_seconds >"$prefix/.steps/.before"
  "step_$name"
  children_cpu_seconds >"$prefix/.steps/.after"
  echo "sysroot: $name took $(($(cat "$prefix/.steps/.after") - $(cat "$prefix/.steps/.before"))) CPU-seconds" >&2
  echo "$stamp" >"$prefix/.steps/$name"
  rm -rf "$work"
done
