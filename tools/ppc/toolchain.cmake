# Cross build for 32-bit big-endian PowerPC Linux with Debian's powerpc cross compiler.
#   PPC_CPU      the -mcpu value: 750 (G3), 7450 (G4), 970 (G5)
#   PPC_SYSROOT  the libraries cross-built by tools/ppc/sysroot.sh
# Programs use the cross compiler's loader as their interpreter, so qemu-ppc runs them without -L
# (which would make the sysroot the emulated program's "/"), and find their libraries through
# LD_LIBRARY_PATH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PPC_CPU PPC_SYSROOT)
if(NOT PPC_CPU)
  set(PPC_CPU 7450)
endif()
if(NOT PPC_SYSROOT)
  get_filename_component(PPC_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/ppc-sysroot" ABSOLUTE)
endif()
set(PPC_LIBC /usr/powerpc-linux-gnu)

set(CMAKE_FIND_ROOT_PATH ${PPC_SYSROOT} ${PPC_LIBC})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${PPC_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The sysroot's Mesa is one libGL with GLX (no GLVND libOpenGL and libGLX).
set(OpenGL_GL_PREFERENCE LEGACY)

set(CMAKE_C_FLAGS_INIT "-mcpu=${PPC_CPU}")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=${PPC_CPU}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=${PPC_LIBC}/lib/ld.so.1")

# Tests (and test discovery) run under qemu-ppc on the matching processor model, with the shim that
# runs glibc's POWER9 forms of mffs as these processors do (tools/ppc/qemu-mffs-shim.c). qemu has no
# 32-bit 970 model: the G5 build runs on the 7450 model, and the shim carries out the 970's
# conversions between doubles and 64-bit integers that the 7450 lacks.
set(PPC_QEMU_CPU_750 750)
set(PPC_QEMU_CPU_7450 7450)
set(PPC_QEMU_CPU_970 7450)
if(PPC_QEMU_CPU_${PPC_CPU})
  find_program(PPC_QEMU qemu-ppc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PPC_QEMU} -cpu ${PPC_QEMU_CPU_${PPC_CPU}}
      -E LD_LIBRARY_PATH=${PPC_SYSROOT}/lib:${PPC_LIBC}/lib -E LD_PRELOAD=${PPC_SYSROOT}/lib/qemu-mffs-shim.so)
endif()

# The game program of this processor, beside PlayerI1 in Contents/MacOS.
set(PPC_PROGRAM_750 PlayerG3)
set(PPC_PROGRAM_7450 PlayerG4)
set(PPC_PROGRAM_970 PlayerG5)
set(ENGINE_PROGRAM_NAME ${PPC_PROGRAM_${PPC_CPU}})
