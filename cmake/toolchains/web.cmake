# WebAssembly for a web page, with Debian's emscripten, run under node for the tests.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# pkg-config must find WebAssembly libraries or none, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${EMSCRIPTEN_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Node 20 takes emscripten 3.1.6's code for a browser's unless fetch is off; Debian's node
# modules are where emscripten's runtime looks for its own.
set(CMAKE_CROSSCOMPILING_EMULATOR env NODE_PATH=/usr/share/nodejs node --no-experimental-fetch)

# emcc's own JavaScript passes, run when linking, need Debian's node modules too.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
