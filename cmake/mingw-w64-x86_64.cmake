# Cross-compiles the tools for 64-bit Windows with Debian's mingw-w64, in its
# posix thread model, and runs what was built (the tests) under Wine.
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

# The C++ runtime and winpthread linked in, so each .exe runs with no DLL
# beside it: only the system's own (KERNEL32, msvcrt, SHELL32).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian puts wine64 outside PATH; its wine script picks it too, but warns
# unless WINEDEBUG is set. Wine's own diagnostics stay off stderr.
find_program(POLYTOOLS_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(POLYTOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${POLYTOOLS_WINE})
endif()
