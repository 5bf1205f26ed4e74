#!/usr/bin/env bash
# Builds ZELLIB.dll, ZELCONV.exe and bmp2gif.exe for 32- and 64-bit Windows
# with MinGW-w64, checks the DLLs' export tables, and runs the programs'
# end-to-end tests (the Linux tables, from build/test) on the 64-bit build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

for arch in i686 x86_64; do
  cmake -S . -B build/windows-$arch --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DZELLIB_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-w64-mingw32.cmake > /dev/null
  cmake --build build/windows-$arch -j "$(nproc)"
  cmake -DOBJDUMP=$arch-w64-mingw32-objdump -DDLL=build/windows-$arch/ZELLIB.dll \
    -P tests/check_dll_exports.cmake
  # ZELCONV.exe converts through ZELLIB.dll; of the reader it has only the
  # library's header parser, compiled in.
  imports=$($arch-w64-mingw32-objdump -p build/windows-$arch/ZELCONV.exe |
            awk '/DLL Name:/ {dll = $3} dll == "ZELLIB.dll" && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' | sort | xargs)
  [[ $imports == "ZelConvertBmpFile ZelConvertBmpToFile" ]] ||
    { echo "ZELCONV.exe ($arch) imports from ZELLIB.dll: $imports" >&2; exit 1; }
  echo "ZELCONV.exe ($arch) imports from ZELLIB.dll: $imports"
  # bmp2gif.exe converts and animates through the DLL too, and needs no other
  # DLL than the system's.
  imports=$($arch-w64-mingw32-objdump -p build/windows-$arch/bmp2gif.exe |
            awk '/DLL Name:/ {dll = $3} dll == "ZELLIB.dll" && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' | sort | xargs)
  [[ $imports == "ZelAbandonAnimation ZelAddBmpFrame ZelConvertBmpEx ZelConvertBmpFileEx ZelConvertBmpTo ZelConvertBmpToFileEx ZelFinishAnimation ZelFreeGif ZelInitAnimationOptions ZelInitConvertOptions ZelReadBmpInfo ZelStartAnimationFile ZelStartAnimationTo ZelVersion" ]] ||
    { echo "bmp2gif.exe ($arch) imports from ZELLIB.dll: $imports" >&2; exit 1; }
  dlls=$($arch-w64-mingw32-objdump -p build/windows-$arch/bmp2gif.exe | awk '/DLL Name:/ {print $3}' | sort | xargs)
  [[ $dlls == "KERNEL32.dll ZELLIB.dll msvcrt.dll" ]] ||
    { echo "bmp2gif.exe ($arch) needs: $dlls" >&2; exit 1; }
  echo "bmp2gif.exe ($arch) imports from ZELLIB.dll: $imports"
done
# 32-bit callers link against the __stdcall names, which carry their argument bytes.
symbols=$(i686-w64-mingw32-nm build/windows-i686/library/libZELLIB.dll.a)
for name in _ConvertBitmapToGIFEx2@24 _ZelVersion@0 _ZelEncodeGifTo@28 _ZelConvertBmpTo@24; do
  [[ $symbols == *" $name"* ]] || { echo "no __stdcall import name $name" >&2; exit 1; }
done
echo "32-bit import library: __stdcall names"

export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The 64-bit loader by its own name: with 32-bit Wine installed as well,
# "wine" may pick the 32-bit one, which this kernel cannot run.
wine=/usr/lib/wine/wine64
export WINELOADER=$wine
trap 'wineserver -k 2> /dev/null || true' EXIT
# One server for the whole run: left to itself it stops a few seconds after
# each program ends, and a program starting in that moment loses its
# connection ("recvmsg: Connection reset by peer") and prints nothing.
mkdir -p "$WINEPREFIX"
wineserver -p
program=$PWD/build/windows-x86_64/ZELCONV.exe

# Without ZELLIB.dll beside it the program does not start and prints nothing.
alone=build/windows-x86_64/without-dll
mkdir -p "$alone" && cp "$program" "$alone/"
if output=$("$wine" "$alone/ZELCONV.exe" 2> /dev/null); then
  echo "ZELCONV.exe started without ZELLIB.dll" >&2
  exit 1
fi
[[ -z $output ]] || { echo "ZELCONV.exe printed without ZELLIB.dll: $output" >&2; exit 1; }
echo "ZELCONV.exe does not start without ZELLIB.dll"

export ZELCONV_RUNNER=$wine ZELCONV_PROGRAM=$program
build/test/converter_tests --gtest_filter='-Faults.*:Messages.*' --gtest_brief=1
build/test/corpus_tests --gtest_brief=1

# bmp2gif.exe's table, standard input and output, and the corpus's bytes; the
# pseudo-terminal, the read-only folder, signals, hard links and /dev/full
# are POSIX matters.
BMP2GIF_RUNNER=$wine BMP2GIF_PROGRAM=$PWD/build/windows-x86_64/bmp2gif.exe \
  build/test/bmp2gif_tests --gtest_brief=1 --gtest_filter='-Bmp2gifTerminal.*:Bmp2gifFolders.*:Bmp2gifSignals.*:Bmp2gif/StopSignal.*:Bmp2gifFiles.HardLinkToTheInputIsNotAnOutput:Bmp2gifFiles.FailedWriteSaysWhy'

# The Zel functions through the DLL: the same GIFs and statuses as on Linux.
x86_64-w64-mingw32-gcc -std=c99 -O2 -static -Ilibrary tests/zel_caller.c -o build/windows-x86_64/zel_caller.exe \
  build/windows-x86_64/library/libZELLIB.dll.a
mkdir -p build/windows-x86_64/zel build/test/zel
linux=$(build/test/zel_caller build/test/zel)
windows=$("$wine" build/windows-x86_64/zel_caller.exe build/windows-x86_64/zel | tr -d '\r')
if [[ $windows != "$linux" ]]; then
  diff <(echo "$linux") <(echo "$windows") >&2
  echo "the DLL's Zel functions differ from the Linux library's" >&2
  exit 1
fi
echo "Zel functions through the DLL: $(grep -c . <<< "$windows") cases as on Linux"
