#!/usr/bin/env bash
# The suite built for 32-bit x86 (gcc -m32), the word size of the library's
# home platform: a 32-bit size_t and 32-bit pointers in every size and offset.
# This kernel runs no 32-bit code itself: the programs run through qemu-i386.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/enable_qemu_i386.sh

# Whether the emulator gives a thread its own thread pointer back when a
# signal handler returns (the probe's comment says why bmp2gif does not
# depend on it); printed, never a failure.
gcc -m32 -pthread tests/signal_return_probe.c -o build/m32-probe/signal_return_probe
echo "32-bit signal probe: $(build/m32-probe/signal_return_probe)"

cmake -S . -B build/m32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/m32 -j "$(nproc)"
ctest --test-dir build/m32 -j "$(nproc)" --timeout 600 --output-on-failure
