# Cross build for Windows with Debian's MinGW-w64 toolchain for the
# processor that the including toolchain file names in mingwArch. The
# compilers of the posix thread model: the default ones (win32 model) have no
# std::thread, which bmp2gif uses; their threads library is linked in
# statically like the rest of the runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingwArch})
set(CMAKE_C_COMPILER ${mingwArch}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingwArch}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${mingwArch}-w64-mingw32-windres)
set(CMAKE_DLLTOOL ${mingwArch}-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${mingwArch}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
