# A 32-bit x86 Linux build on a 64-bit host, the word size of the library's
# home platform: gcc -m32 (g++-multilib) with the i386 multiarch libraries
# (libgtest-dev:i386, libgif-dev:i386). The programs run through qemu-i386.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
