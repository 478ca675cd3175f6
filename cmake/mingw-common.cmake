# What both MinGW-w64 toolchains share; TV_TARGET names the target triple.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TV_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TV_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TV_TARGET}-windres)
set(CMAKE_DLLTOOL ${TV_TARGET}-dlltool)
set(CMAKE_OBJDUMP ${TV_TARGET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TV_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The runtime is linked in, so nothing but system DLLs sits beside a deliverable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
