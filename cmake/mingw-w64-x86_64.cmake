# Cross-build for 64-bit Windows with MinGW-w64. The programs are linked
# statically so that they run under Wine, or on a bench PC, with no DLLs
# beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIT_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model is not needed; the win32 one links with no extra DLL.
find_program(CMAKE_CXX_COMPILER NAMES ${KIT_MINGW_PREFIX}-g++-win32 ${KIT_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KIT_MINGW_PREFIX}-gcc-win32 ${KIT_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${KIT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KIT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
