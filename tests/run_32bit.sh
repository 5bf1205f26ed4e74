#!/usr/bin/env bash
# The suite built for 32-bit x86 (gcc -m32), the word size of the library's
# home platform: a 32-bit size_t and 32-bit pointers in every size and offset.
# This kernel runs no 32-bit code itself, so 32-bit programs are handed to
# qemu-i386 through binfmt_misc (registered here as root when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

probe=build/m32-probe
mkdir -p "$probe"
printf 'int main(void) { return sizeof(void *) == 4 ? 0 : 1; }\n' > "$probe/probe.c"
gcc -m32 "$probe/probe.c" -o "$probe/probe"
if ! "$probe/probe" 2> /dev/null; then
  binfmt=/proc/sys/fs/binfmt_misc
  [[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
  # i386 ELF executables: ELF class 32, little-endian, machine 3.
  echo ':zellib-qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    > "$binfmt/register"
  "$probe/probe" || { echo "32-bit programs do not run, even through qemu-i386" >&2; exit 1; }
fi

cmake -S . -B build/m32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/m32 -j "$(nproc)"
ctest --test-dir build/m32 -j "$(nproc)" --timeout 600 --output-on-failure
