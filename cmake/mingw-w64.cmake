# Cross build for 64-bit Windows with Debian's MinGW-w64 g++, the posix
# threads variant (x86_64-w64-mingw32-g++-posix), whose long double is the
# 80-bit x87 type. Tests run under wine64.
#
#   cmake --workflow --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tabfunc_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tabfunc_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tabfunc_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tabfunc_mingw}-windres)

# Libraries and headers from the MinGW-w64 tree only; programs (wine, the
# build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${tabfunc_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A single .exe: the C++ runtime, libgcc and winpthread linked in, since a
# Windows machine has none of their DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian puts wine64 beside the wine launcher script, not on the PATH.
find_program(TABFUNC_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(TABFUNC_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABFUNC_WINE64})
endif()
