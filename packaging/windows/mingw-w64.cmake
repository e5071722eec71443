# Cross-building the programs for 64-bit Windows with Debian's MinGW-w64 (GCC, posix threads).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=packaging/windows/mingw-w64.cmake \
#         -DDEMO_WINDOWS_DEPS=PREFIX       (the prefix packaging/windows/build-deps.sh filled)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(demo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${demo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${demo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${demo_mingw}-windres)

set(DEMO_WINDOWS_DEPS "" CACHE PATH "the prefix of the cross-built SDL2, libopenmpt, zlib and libpng")
set(CMAKE_FIND_ROOT_PATH /usr/${demo_mingw} ${DEMO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe a program, with the C and C++ runtimes in it: nothing to ship beside it.
# No link time stamp in the PE header: the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
