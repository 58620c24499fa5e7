# Cross-compiling for the real host: 32-bit Windows, MinGW-w64 i686 (win32 thread model, so that
# nothing needs libwinpthread). windres compiles the DLL's version resource.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model where the system offers both: the posix one would tie every module to
# libwinpthread-1.dll even with the C++ runtime linked in.
find_program(MINGW_GCC NAMES ${MINGW_PREFIX}-gcc-win32 ${MINGW_PREFIX}-gcc REQUIRED)
find_program(MINGW_GXX NAMES ${MINGW_PREFIX}-g++-win32 ${MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${MINGW_GCC})
set(CMAKE_CXX_COMPILER ${MINGW_GXX})
find_program(MINGW_WINDRES ${MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_RC_COMPILER ${MINGW_WINDRES})
find_program(MINGW_DLLTOOL ${MINGW_PREFIX}-dlltool REQUIRED)
find_program(MINGW_OBJDUMP ${MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
