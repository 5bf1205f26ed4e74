#!/usr/bin/env bash
# Installs ZELLIB as other projects meet it: into a staging prefix and as a
# Debian package. Builds examples/write_gif.c against each through
# find_package and through pkg-config, runs it and decodes what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/package
stage=$root/build/stage

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELLIB_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr > /dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" > /dev/null
echo "== staged files"
(cd "$stage" && find . -type f -o -type l | sort)

# example_against PREFIX: builds and runs the example both ways.
example_against() {
  local prefix=$1 out=$root/build/example-$2
  rm -rf "$out" && mkdir -p "$out"
  cmake -S examples -B "$out/cmake" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
  cmake --build "$out/cmake" > /dev/null
  local pcdir
  pcdir=$(dirname "$(find "$prefix" -name zellib.pc | head -n 1)")
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -o "$out/write_gif-pkgconfig" examples/write_gif.c \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs zellib)
  local libdir
  libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir zellib)
  for binary in "$out/cmake/write_gif" "$out/write_gif-pkgconfig"; do
    LD_LIBRARY_PATH=$libdir "$binary" "$binary.gif" "$binary-streamed.gif"
    /usr/bin/python3 tests/check_example_gif.py "$binary.gif"
    cmp "$binary.gif" "$binary-streamed.gif"
  done
}

echo "== example against the staged install"
example_against "$stage" staged
# The version the header states is the one pkg-config gives.
version=$(sed -n 's/^#define ZELLIB_VERSION_STRING "\(.*\)"$/\1/p' "$stage/include/bitmap_to_gif.h")
[[ -n $version && $(PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name zellib.pc)") pkg-config --modversion zellib) == "$version" ]]
cmp LICENSE "$stage/share/doc/zellib/copyright"

echo "== Debian package"
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/zellib_"$version"_*.deb)
dpkg-deb --info "$deb" | grep -E 'Package|Version|Depends|Installed-Size'
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]]
[[ $(dpkg-deb --contents "$deb") == *" ./usr/share/doc/zellib/copyright"* ]]
ls -l "$deb"

echo "== Debian package python3-zellib"
pydeb=$(bash python/build_deb.sh "$root/build/python-package")
dpkg-deb --info "$pydeb" | grep -E 'Package|Version|Depends'
[[ $(dpkg-deb --field "$pydeb" Version) == "$version" ]]
# python_converts_sample FOLDER: the module found in FOLDER gives bmp2gif's GIF of the sample.
python_converts_sample() {
  local gif=$root/build/package-python.gif
  (cd / && PYTHONPATH=$1 /usr/bin/python3 -c 'import sys, zellib
assert zellib.__file__.startswith(sys.argv[2] + "/zellib/"), zellib.__file__
sys.stdout.buffer.write(zellib.convert(open(sys.argv[1], "rb").read()))' "$root/examples/sample.bmp" "$1") > "$gif"
  "$build/bmp2gif" -o "$gif.bmp2gif" examples/sample.bmp
  cmp "$gif" "$gif.bmp2gif"
}
unpacked=$root/build/python-unpacked
rm -rf "$unpacked" && dpkg-deb -x "$pydeb" "$unpacked"
python_converts_sample "$unpacked/usr/lib/python3/dist-packages"

if [[ $(id -u) -ne 0 ]]; then
  echo "not root: the package is built but not installed"
  exit 0
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > /dev/null
installed=$(dpkg -L zellib)
cmp LICENSE /usr/share/doc/zellib/copyright
ZELCONV examples/sample.bmp "$root/build/package-sample.gif" | iconv -f CP932
man -w ZELCONV > /dev/null 2>&1 || [[ -f /usr/share/man/man1/ZELCONV.1.gz || -f /usr/share/man/man1/ZELCONV.1 ]]
# bmp2gif from the package: with the original palette rule it writes what
# ZELCONV wrote; its manual page and its completion of an option.
bmp2gif -v --legacy-palette -o "$root/build/package-bmp2gif.gif" examples/sample.bmp
cmp "$root/build/package-bmp2gif.gif" "$root/build/package-sample.gif"
[[ -f /usr/share/man/man1/bmp2gif.1.gz || -f /usr/share/man/man1/bmp2gif.1 ]]
completed=$(bash -c 'source /usr/share/bash-completion/completions/bmp2gif
                     COMP_WORDS=(bmp2gif --no-d) COMP_CWORD=1; _bmp2gif; echo "${COMPREPLY[*]}"')
[[ $completed == --no-dither ]] || { echo "bash completion of --no-d gave: $completed" >&2; exit 1; }
example_against /usr system
# removed_cleanly PACKAGE FILES: removes the package; none of its files may remain.
removed_cleanly() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$1" > /dev/null
  while read -r path; do
    if [[ -f $path || -L $path ]]; then
      echo "left behind after removal of $1: $path" >&2
      exit 1
    fi
  done <<< "$2"
}
removed_cleanly zellib "$installed"
echo "package installed, used and removed cleanly"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pydeb" > /dev/null
python_converts_sample /usr/lib/python3/dist-packages
[[ -d /usr/lib/python3/dist-packages/zellib/__pycache__ ]]
removed_cleanly python3-zellib "$(dpkg -L python3-zellib)"
[[ ! -e /usr/lib/python3/dist-packages/zellib ]]
echo "python3-zellib installed, used and removed cleanly"
