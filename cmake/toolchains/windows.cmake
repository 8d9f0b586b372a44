# 64-bit Windows, cross-built with Debian's mingw-w64 (the POSIX-threads compiler, for
# std::thread) and run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must find Windows libraries or none, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/x86_64-w64-mingw32/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests run under wine through the project's own start of it, whose address space is laid
# out the same every time (scripts/wine says why).
get_filename_component(CUBE3D_WINE "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CUBE3D_WINE}")

# The program and its drivers carry the toolchain's runtime inside them, so that they need no
# DLL of mingw-w64's beside them. A program's main thread gets the 8 MB of stack it has on
# Linux, not Windows' 1 MB.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,8388608")
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
# The same for the libraries found: zlib is linked into the driver, not needed as zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
