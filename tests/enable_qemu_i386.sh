#!/usr/bin/env bash
# This kernel runs no 32-bit x86 code itself: hands 32-bit ELF programs to
# qemu-i386 through binfmt_misc (as root), unless they already run.
set -euo pipefail
probe=${1:-build/m32-probe}
mkdir -p "$probe"
printf 'int main(void) { return sizeof(void *) == 4 ? 0 : 1; }\n' > "$probe/probe.c"
gcc -m32 "$probe/probe.c" -o "$probe/probe"
"$probe/probe" 2> /dev/null && exit 0
binfmt=/proc/sys/fs/binfmt_misc
[[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
# i386 ELF executables: ELF class 32, little-endian, machine 3.
echo ':zellib-qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
  > "$binfmt/register"
"$probe/probe" || { echo "32-bit programs do not run, even through qemu-i386" >&2; exit 1; }
