#!/usr/bin/env bash
# Builds the Debian package python3-zellib in the folder given and prints its
# path. pip installs the module offline where Debian's Python looks for
# packages (/usr/lib/python3/dist-packages); the package depends on the
# Python it was built for and on the libraries the module links.
#
#     python/build_deb.sh build/python-package
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
stage=$out/stage
packages=$stage/usr/lib/python3/dist-packages
version=$(sed -n 's/^#define ZELLIB_VERSION_STRING "\(.*\)"$/\1/p' library/bitmap_to_gif.h)

rm -rf "$out"
mkdir -p "$stage/DEBIAN" "$stage/usr/share/doc/python3-zellib" "$out/shlibs/debian"
/usr/bin/python3 -m pip install --quiet --no-build-isolation --no-deps --no-index --no-compile \
  --root-user-action=ignore --target "$packages" ./python >&2
# Where it was built from means nothing on another machine.
rm -f "$packages"/zellib-*.dist-info/direct_url.json
sed -i '/direct_url.json/d' "$packages"/zellib-*.dist-info/RECORD
cp LICENSE "$stage/usr/share/doc/python3-zellib/copyright"

python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
next=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')
printf 'Source: zellib\n\nPackage: python3-zellib\nArchitecture: any\n' > "$out/shlibs/debian/control"
libraries=$(cd "$out/shlibs" && dpkg-shlibdeps -O "$packages"/zellib/_zellib*.so | sed -n 's/^shlibs:Depends=//p')

cat > "$stage/DEBIAN/control" <<CONTROL
Package: python3-zellib
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: ZELLIB developers <zellib@localhost>
Section: python
Priority: optional
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $libraries, python3 (>= $python), python3 (<< $next)
Recommends: python3-numpy
Description: BMP files and pixel arrays to GIF files (Python 3)
 The zellib module converts BMP files, from paths or from bytes, and NumPy
 arrays or Pillow images to GIF files with the ZELLIB library, which it
 holds compiled in. Conversions let the GIL go: threads convert at once.
CONTROL
# Byte-compiled when installed, and those files removed with the package, as Debian's Python packages do.
printf '#!/bin/sh\nset -e\npy3compile -p python3-zellib\n' > "$stage/DEBIAN/postinst"
printf '#!/bin/sh\nset -e\npy3clean -p python3-zellib\n' > "$stage/DEBIAN/prerm"
chmod 755 "$stage/DEBIAN/postinst" "$stage/DEBIAN/prerm"

deb=$out/python3-zellib_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group --build "$stage" "$deb" > /dev/null
echo "$deb"
