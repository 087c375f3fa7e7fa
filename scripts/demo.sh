#!/usr/bin/env bash
# Builds lumivane, writes the built-in demo master and scans it.
set -uo pipefail
cd "$(dirname "$0")/.."
# Configured as the test command's normal build, so that neither compiles the other's work again.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_WERROR=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null || exit 1
cmake --build build -j "$(nproc)" --target lumivane || exit 1
mkdir -p out
./build/lumivane --make-demo out/demo.mov || exit 1
./build/lumivane --scan out/demo.mov
code=$?
echo "(scan exit code $code: 0 clean, 2 critical findings, 1 failure)"
[ "$code" -ne 1 ]
