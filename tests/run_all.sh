#!/usr/bin/env bash
# Builds ZELLIB and ZELCONV and runs every test. As root it installs what the
# machine lacks with apt-get; otherwise it says what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libgtest-dev libgif-dev clang-14 libfuzzer-14-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
          dpkg-dev pkg-config python3-pil imagemagick chromium
          g++-multilib qemu-user libgtest-dev:i386 libgif-dev:i386
          nodejs lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
          libclang-rt-14-dev-wasm32 libpng-dev libjpeg62-turbo-dev libpng-dev:i386
          libjpeg62-turbo-dev:i386 ffmpeg netpbm
          python3-pybind11 python3-numpy python3-dask python3-distributed python3-pytest python3-build
          python3-setuptools python3-pip python3-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    # The 32-bit suite takes GoogleTest and giflib from the i386 architecture.
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# Every program that checks our results is installed now: a check that cannot
# find one fails instead of skipping.
export ZELLIB_REQUIRE_CHECKERS=1

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release
cmake --build build/test -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELLIB_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== the reentrant interface from many threads under ThreadSanitizer"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELLIB_THREAD_SANITIZE=ON > /dev/null
cmake --build build/tsan -j "$jobs" --target library_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/library_tests --gtest_filter='ReentrantApi.*:Animation.AnimationsOnSeveralThreads*' --gtest_brief=1

echo "== fuzzing"
bash fuzz/run_fuzzers.sh

echo "== Windows: cross builds, export tables, end-to-end tests under Wine"
bash tests/run_windows.sh

echo "== the suite at 32 bits under qemu-i386"
bash tests/run_32bit.sh

echo "== the WebAssembly module and the page: node suite against the native library, headless Chromium"
cmake --preset wasm > /dev/null
cmake --build --preset wasm
(cd web && npm ci --no-audit --no-fund && ZELLIB_NATIVE_CONVERT="$PWD/../build/test/native_convert" \
   ZELLIB_PAGE_SCREENSHOT="$PWD/../build/test/web-page.png" npm test)

echo "== install, Debian package, example consumer"
bash tests/run_package.sh

echo "== the Python module: an sdist and its wheel built offline, the wheel installed, its tests against the C library and bmp2gif"
# python -m build makes the sdist, then the wheel from the sdist alone: the
# sdist carries everything the module needs.
rm -rf build/python-site build/python-dist
/usr/bin/python3 -m build --no-isolation --outdir build/python-dist python > /dev/null
/usr/bin/python3 -m pip install --quiet --no-deps --no-index --root-user-action=ignore \
  --target build/python-site build/python-dist/zellib-*.whl
ZELLIB_NATIVE_CONVERT="$PWD/build/test/native_convert" ZELLIB_BMP2GIF="$PWD/build/test/bmp2gif" \
  PYTHONPATH="$PWD/build/python-site" /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests

echo "== tests"
ctest --test-dir build/test -j "$jobs" --output-on-failure
