#!/usr/bin/env bash
# The i686 ZELLIB.dll and ZELCONV.exe under 32-bit Wine, which on this kind of
# machine runs every 32-bit process through qemu-i386: so everything runs in
# ONE Wine session, a batch file holding the ZELCONV.exe table and a
# __stdcall caller that binds the exports by ordinal. Afterwards every text
# (line ends aside) and every GIF is compared with the Linux build's.
# Needs wine32:i386 and the i686 build (tests/run_windows.sh makes it).
# Creating the Wine prefix takes minutes; the whole session 10 to 20 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tests/enable_qemu_i386.sh

windows=$PWD/build/windows32-session
linux=$PWD/build/linux32-session
rm -rf "$windows" "$linux"
mkdir -p "$windows/zel" "$linux/zel"
cp build/windows-i686/ZELCONV.exe build/windows-i686/ZELLIB.dll "$windows/"
i686-w64-mingw32-gcc -std=c99 -O2 -static -Ilibrary -Itests -DZEL_BIND_BY_ORDINAL tests/zel_caller.c \
  -o "$windows/zel_caller.exe"
for name in pal1 pal4 pal8 pal8topdown rgb24; do
  cp tests/data/bmpsuite/g/$name.bmp "$windows/" && cp tests/data/bmpsuite/g/$name.bmp "$linux/"
done

# name and arguments of each ZELCONV run
cases=("pal1 pal1.bmp pal1.gif"
       "pal4 -I -T:3 pal4.bmp pal4.gif"
       "pal8 pal8.bmp pal8.gif"
       "top -i -t:200 pal8topdown.bmp top.gif"
       "indexbad -T:16 pal4.bmp bad.gif"
       "rgb24 rgb24.bmp rgb24.gif"
       "missing pal8.bmp missing/out.gif")
{
  echo "@echo off"
  for entry in "${cases[@]}"; do
    read -r name arguments <<< "$entry"
    echo "ZELCONV.exe $arguments > $name.txt"
  done
  echo "zel_caller.exe zel > zel.txt"
} | sed 's/$/\r/' > "$windows/run.bat"

for entry in "${cases[@]}"; do
  read -r name arguments <<< "$entry"
  (cd "$linux" && "$OLDPWD/build/test/ZELCONV" $arguments > $name.txt || true)
done
build/test/zel_caller "$linux/zel" > "$linux/zel.txt" || true

export WINEARCH=win32 WINEPREFIX=$PWD/build/wine32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QEMU_RESERVED_VA=0xf7000000 WINELOADER=/usr/lib/wine/wine
start=$(date +%s)
(cd "$windows" && timeout 2400 /usr/lib/wine/wine cmd /c run.bat) || true
echo "Wine session: $(( $(date +%s) - start )) s"
wineserver -k 2> /dev/null || true

status=0
shopt -s nullglob
for file in "$linux"/*.txt "$linux"/*.gif "$linux"/zel/*; do
  other=$windows/${file#"$linux"/}
  if [[ $file == *.txt ]]; then
    same=$(cmp -s <(tr -d '\r' < "$other" 2> /dev/null) "$file" && echo yes || echo no)
  else
    same=$(cmp -s "$other" "$file" && echo yes || echo no)
  fi
  echo "${file#"$linux"/}: $([[ $same == yes ]] && echo "as on Linux" || echo DIFFERS)"
  [[ $same == yes ]] || status=1
done
[[ -e $windows/missing ]] && { echo "a folder was made for the missing one" >&2; status=1; }
exit $status
