#!/usr/bin/env bash
# Cross-builds the libraries the PowerPC programs link, from Debian source packages, into a sysroot
# prefix. Each library is one step, kept and reused while its commands and its package's version are
# unchanged, so adding a library builds that library only. By default the sysroot is built in the
# machine's cache folder ($PPC_SYSROOT_CACHE, else $XDG_CACHE_HOME or ~/.cache), so fresh clones reuse
# it, and build/ppc-sysroot links to it.
#   tools/ppc/sysroot.sh [PREFIX]
# The glibc, libstdc++ and libatomic of the cross compiler stay in /usr/powerpc-linux-gnu.
# OpenGL is Mesa's libGL over Xlib with its software rasteriser, so the programs draw on an X display.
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
# One build of a prefix at a time: a second run (another clone's test.sh) waits for the first, then
# finds its steps built.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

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
src() { find "$work" -maxdepth 1 -mindepth 1 -type d -iname "$1-*" | head -1; }

# Autoconf's configure scripts and libtool, and the makefiles they write, run under dash: bash would do the
# same work at a quarter more processor time (they start thousands of shells). A package whose scripts
# need bash says so in its step.
export CONFIG_SHELL=/bin/dash
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""
cross_flags="-O2 -g0 -fPIC -D_FILE_OFFSET_BITS=64"
# The largest libraries are optimised a little less (Mesa, OpenAL Soft, FFmpeg, Xlib, SDL): at -O1 they
# compile in about three quarters of the processor time (CMake's builds were at -O3), and under the
# emulator only Mesa's drawing is measurably slower (7%).
light_flags=${cross_flags/-O2/-O1}
cmake_cross=(-G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=powerpc
  -DCMAKE_C_COMPILER=$host-gcc -DCMAKE_CXX_COMPILER=$host-g++
  -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$host" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_C_FLAGS="$cross_flags" -DCMAKE_CXX_FLAGS="$cross_flags")
# A CMake step's release flags come after its own: the light ones take their place.
cmake_light=(-DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG")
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

# libplist, shared; no Python bindings. Its configure prefers clang unless told the compilers, and
# needs bash.
step_libplist() {
  (export CONFIG_SHELL=/bin/bash && cd "$(src libplist)" && { [[ -x configure ]] || NOCONFIGURE=1 ./autogen.sh >/dev/null; } &&
    ./configure -q --host=$host --prefix="$prefix" --libdir="$prefix/lib" --without-cython --disable-static \
      CC=$host-gcc CXX=$host-g++ CFLAGS="$cross_flags" CXXFLAGS="$cross_flags" >/dev/null &&
    make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# The X11 client libraries that Mesa's libGL and SDL's X11 video driver need, shared, no documents.
# The X protocol headers and XCB's protocol descriptions (with the xcbgen Python module libxcb's code
# generator runs, from the same source package) are architecture-independent: they are Debian 12's binary
# packages, unpacked.
all_package_install() {
  local pc
  rm -rf "$work/deb/usr/share/doc"
  cp -r "$work"/deb/usr/share "$prefix/"
  [[ ! -d "$work/deb/usr/include" ]] || cp -r "$work/deb/usr/include" "$prefix/"
  for pc in "$work"/deb/usr/share/pkgconfig/*.pc; do
    sed -i -e "s|^prefix=.*|prefix=$prefix|" -e "s|^pythondir=.*|pythondir=$prefix/lib/python3/dist-packages|" \
      "$prefix/share/pkgconfig/$(basename "$pc")"
  done
}
step_x11proto-dev() { all_package_install; }
step_xcb-proto() {
  all_package_install
  (cd "$work" && apt-get download -qq python3-xcbgen 2>/dev/null && dpkg-deb -x python3-xcbgen_*.deb deb)
  mkdir -p "$prefix/lib/python3/dist-packages"
  cp -r "$work"/deb/usr/lib/python3/dist-packages/xcbgen "$prefix/lib/python3/dist-packages/"
}
step_libxau() {
  (cd "$(src libxau)" && ./configure -q "${autotools_cross[@]}" >/dev/null && make -s -j "$jobs" >/dev/null &&
    make -s install >/dev/null)
}
# libxcb with the extensions Mesa's GLX over Xlib uses (RandR, which needs Render) and the small ones
# Xlib's users may ask for (Shape, MIT-SHM); no XDMCP authorisation.
step_libxcb() {
  (cd "$(src libxcb)" && ./configure -q "${autotools_cross[@]}" PYTHON=/usr/bin/python3 --disable-devel-docs \
    --without-doxygen --without-launchd --disable-composite --disable-damage --disable-dbe --disable-dpms \
    --disable-dri2 --disable-dri3 --disable-ge --disable-glx --disable-present --disable-record \
    --disable-resource --disable-screensaver --disable-sync --disable-xevie --disable-xfixes \
    --disable-xfree86-dri --disable-xinerama --disable-xinput --disable-xkb --disable-xprint --disable-selinux \
    --disable-xtest --disable-xv --disable-xvmc >/dev/null && make -s -j "$jobs" >/dev/null &&
    make -s install >/dev/null)
}
step_xtrans() {
  (cd "$(src xtrans)" && ./configure -q --prefix="$prefix" --disable-docs --without-xmlto --without-fop \
    >/dev/null && make -s install >/dev/null)
}
# Their configure cannot run its malloc(0) test when cross-building: glibc's returns a pointer.
# Xlib's several hundred manual pages are left out (a seventh of its build), by leaving their folder
# out of the folders its makefile builds and installs.
step_libx11() {
  (cd "$(src libx11)" && ./configure -q "${autotools_cross[@]}" CFLAGS="$light_flags" --disable-specs --without-xmlto --without-fop \
    --without-lint --disable-malloc0returnsnull >/dev/null && sed -i '/^SUBDIRS = /s/ man / /' Makefile &&
    make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}
step_libxext() {
  (cd "$(src libxext)" && ./configure -q "${autotools_cross[@]}" --disable-specs --without-xmlto --without-fop \
    --disable-malloc0returnsnull >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# XTest, with the XInput and XFixes it needs, for the game program's test, which presses keys and
# closes windows through the X server. Built after SDL and Mesa, which would otherwise find XInput
# and XFixes and build otherwise than the programs are tested with.
step_libxfixes() {
  (cd "$(src libxfixes)" && ./configure -q "${autotools_cross[@]}" >/dev/null && make -s -j "$jobs" >/dev/null &&
    make -s install >/dev/null)
}
step_libxi() {
  (cd "$(src libxi)" && ./configure -q "${autotools_cross[@]}" --disable-docs --disable-specs --without-xmlto \
    --without-fop --without-asciidoc --disable-malloc0returnsnull >/dev/null && make -s -j "$jobs" >/dev/null &&
    make -s install >/dev/null)
}
step_libxtst() {
  (cd "$(src libxtst)" && ./configure -q "${autotools_cross[@]}" --disable-specs --without-xmlto --without-fop \
    --disable-malloc0returnsnull >/dev/null && make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
}

# Expat, shared, the library only (Mesa reads its driver settings files with it). Debian's upstream
# tarball is the project's repository, without a configure script: it builds with its CMake files.
step_expat() {
  cmake -S "$(find "$work" -maxdepth 2 -type d -path '*expat*/expat')" -B "$work/expat-build" "${cmake_cross[@]}" \
    -DEXPAT_SHARED_LIBS=ON -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON >/dev/null
  cmake --build "$work/expat-build" -j "$jobs" --target install >/dev/null
}

# Mesa: libGL.so.1 alone (GLX over Xlib, no GLVND, its own GL dispatch), drawing with softpipe, the
# software rasteriser that needs no LLVM. No DRI, EGL, GLES, Vulkan, video or shader cache. At -O1
# (light_flags) it compiles in 580 processor-seconds against 780.
step_mesa() {
  local mesa_flags=$light_flags
  cat >"$work/mesa-cross.txt" <<EOF2
[binaries]
c = '$host-gcc'
cpp = '$host-g++'
ar = '$host-ar'
strip = '$host-strip'
pkgconfig = 'pkg-config'
[properties]
pkg_config_libdir = '$PKG_CONFIG_LIBDIR'
[built-in options]
c_args = [$(printf "'%s', " $mesa_flags)]
cpp_args = [$(printf "'%s', " $mesa_flags)]
[host_machine]
system = 'linux'
cpu_family = 'ppc'
cpu = 'ppc'
endian = 'big'
EOF2
  # The code generators run under the system's Python, which has Mako.
  PATH=/usr/bin:$PATH meson setup "$work/mesa-build" "$(src mesa)" --cross-file "$work/mesa-cross.txt" \
    --prefix="$prefix" --libdir=lib --buildtype=plain -Db_ndebug=true -Dplatforms=x11 -Dglx=xlib \
    -Dgallium-drivers=swrast -Ddri-drivers= -Dvulkan-drivers= -Dllvm=disabled -Dshared-llvm=disabled \
    -Degl=disabled -Dgbm=disabled -Dgles1=disabled -Dgles2=disabled -Dglvnd=false -Dshared-glapi=disabled \
    -Dopengl=true -Dosmesa=false -Dgallium-vdpau=disabled -Dgallium-va=disabled -Dgallium-xa=disabled \
    -Dgallium-omx=disabled -Dgallium-nine=false -Dgallium-opencl=disabled \
    -Dzlib=disabled -Dzstd=disabled -Dshader-cache=disabled -Dvalgrind=disabled -Dlibunwind=disabled \
    -Dlmsensors=disabled -Dselinux=false -Dbuild-tests=false -Dtools= -Dxlib-lease=disabled -Ddri3=disabled \
    -Dperfetto=false -Dvideo-codecs= >/dev/null
  # libGL alone: the default targets add Mesa's own compiler tools and tests.
  PATH=/usr/bin:$PATH ninja -C "$work/mesa-build" -j "$jobs" src/gallium/targets/libgl-xlib/libGL.so.1.5.0 >/dev/null
  PATH=/usr/bin:$PATH meson install -C "$work/mesa-build" --no-rebuild --quiet >/dev/null
}

# SDL2, shared, with the X11 video driver (Xlib and Xext, linked, no other X extensions) and otherwise
# only the drivers that need no other library: no Wayland or KMS video, no sound servers. No AltiVec:
# SDL would compile all its code for it, and the G3 has none. Only the parts the programs use (video,
# events, threads, timers; sound is OpenAL's): no audio, 2D renderer, joysticks, haptics, sensors,
# power, locale, URL or file-system paths.
step_libsdl2() {
  cmake -S "$(src libsdl2)" -B "$work/sdl-build" "${cmake_cross[@]}" "${cmake_light[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_ALTIVEC=OFF -DSDL_AUDIO=OFF -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF \
    -DSDL_X11=ON -DSDL_X11_SHARED=OFF -DSDL_X11_XCURSOR=OFF -DSDL_X11_XDBE=OFF -DSDL_X11_XINPUT=OFF \
    -DSDL_X11_XFIXES=OFF -DSDL_X11_XRANDR=OFF -DSDL_X11_XSCRNSAVER=OFF -DSDL_X11_XSHAPE=OFF \
    -DSDL_OPENGL=ON -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_RPI=OFF \
    -DSDL_ALSA=OFF -DSDL_PULSEAUDIO=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_ESD=OFF \
    -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_LIBUDEV=OFF \
    -DSDL_HIDAPI=OFF -DSDL_OSS=OFF -DSDL_DIRECTFB=OFF -DSDL_OFFSCREEN=ON >/dev/null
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
  cmake -S "$(src openal-soft)" -B "$work/openal-build" "${cmake_cross[@]}" "${cmake_light[@]}" -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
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
    --cross-prefix=$host- --arch=ppc --target-os=linux --pkg-config=pkg-config --extra-cflags="$light_flags" \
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

# Debian 12's archive here answers 404 for the Debian changes of xtrans and libxext, and for the .dsc
# and Debian changes of expat's security update: those are built from Debian 12's upstream tarballs
# (":orig"). For libxau 1:1.0.9-1 it answers 404 for the upstream tarball too, and libxau is built from
# Debian 13's (see below). For xorgproto and xcb-proto (in Debian 12 and 13) it answers 404 for the
# sources: their binary packages are taken, as above.
# It answers 404 for the Debian changes of libxfixes (built from its upstream tarball) and for the
# sources of libxi and libxtst (built from Debian 13's upstream tarballs).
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
# Unpacks the upstream tarball of the source package $1 in the current folder, from the archive that
# the apt options after it name (none: Debian 12's); its SHA-256 is checked against the index.
upstream_source() {
  local package=$1 line url file sum
  shift
  line=$(apt-get "$@" source --print-uris "$package" | grep -E "\.orig\.tar\.[a-z0-9]+' " | head -1)
  [[ -n $line ]] || { echo "sysroot: no upstream tarball of $package" >&2; return 1; }
  read -r url file _ sum <<<"$line"
  url=${url//\'/}
  /usr/lib/apt/apt-helper "$@" download-file "$url" "$PWD/$file" "$sum" >/dev/null
  tar xf "$file"
}
# Unpacks the upstream tarball of Debian 13's source package $1 in the current folder.
next_source() {
  upstream_source "$1" "${next_apt[@]}" || { next_apt_update && upstream_source "$1" "${next_apt[@]}"; }
}

# Steps in build order (a library before those that link it): a Debian 12 source package, its upstream
# tarball alone (":orig"), the upstream tarball of a Debian 13 one (":next"), an architecture-independent
# Debian 12 binary package (":all"), or no source ("-"). A step's stamp is its package's version
# and a hash of its commands.
steps=(lua5.1 googletest libplist x11proto-dev:all libxau:next xcb-proto:all libxcb xtrans:orig
  libx11 libxext:orig expat:orig mesa libsdl2 libstb meshoptimizer libogg libvorbis speex openal-soft:next freealut:next
  ffmpeg libxfixes:orig libxi:next libxtst:next qemu-shim:-)
# User and system CPU time of the commands this script ran so far, in whole seconds (times runs in
# this shell: a subshell would count its own children only).
children_cpu_seconds() {
  times >"$prefix/.steps/.times"
  tail -1 "$prefix/.steps/.times" | awk '{ n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] } printf "%d\n", n }'
}
# Sysroots made before Mesa was built here hold no-op stand-ins of libOpenGL and libGLX, which CMake
# would take before Mesa's libGL, and the host's GL headers, GLU's and GLUT's among them.
rm -f "$prefix"/lib/libOpenGL.so* "$prefix"/lib/libGLX.so* "$prefix/.steps/opengl" "$prefix"/include/GL/glu*.h \
  "$prefix"/include/GL/freeglut*.h
for s in "${steps[@]}"; do
  name=${s%%:*} package=${s%%:*} from=${s#*:}
  [[ $s == *:* ]] || from=""
  [[ $from == - ]] && package=""
  version=-
  if [[ $from == next ]]; then
    version=$(next_version "$package")
  elif [[ $from == all ]]; then
    version=$(apt-cache show "$package" | sed -n 's/^Version: //p' | sort -V | tail -1)
  elif [[ -n $package ]]; then
    version=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
    [[ -n "$version" ]] || { apt-get update -qq; version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1); }
  fi
  stamp="$version $( (declare -f "step_$name"; declare -f autotools_step; declare -p cross_flags light_flags cmake_light
    ! declare -f "step_$name" | grep -q all_package_install || declare -f all_package_install
    [[ $name != qemu-shim ]] || cat "$here/qemu-mffs-shim.c") | sha256sum | cut -c1-16)"
  [[ -f "$prefix/.steps/$name" && "$(cat "$prefix/.steps/$name")" == "$stamp" ]] && continue
  echo "sysroot: $name $version" >&2
  rm -rf "$work"
  mkdir -p "$work"
  if [[ $from == next ]]; then
    (cd "$work" && next_source "$package")
  elif [[ $from == orig ]]; then
    (cd "$work" && upstream_source "$package")
  elif [[ $from == all ]]; then
    (cd "$work" && apt-get download -qq "$package" 2>/dev/null && dpkg-deb -x ./*.deb deb)
  elif [[ -n $package ]]; then
    (cd "$work" && { apt-get source -qq "$package" >/dev/null 2>&1 || apt-get source "$package"; })
  fi
  children_cpu_seconds >"$prefix/.steps/.before"
  started=$SECONDS
  "step_$name"
  children_cpu_seconds >"$prefix/.steps/.after"
  echo "sysroot: $name took $(($(cat "$prefix/.steps/.after") - $(cat "$prefix/.steps/.before"))) CPU-seconds in $((SECONDS - started)) s" >&2
  echo "$stamp" >"$prefix/.steps/$name"
  rm -rf "$work"
done
