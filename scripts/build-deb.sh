#!/usr/bin/env bash
# Builds the Debian package quorvel_VERSION_ARCH.deb in the top directory:
# a Release build in build-deb/ (BUILD_DIR overrides), packed by CPack with
# the runtime dependencies dpkg-shlibdeps finds, then checked by lintian
# (an error fails the script; warnings are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
# CPack reads the binaries with file(1) before dpkg-shlibdeps sees them.
scripts/install-deps.sh lintian file
BUILD_DIR=${BUILD_DIR:-build-deb}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  # Debian's hardening flags (fortified string functions, stack protector,
  # read-only relocations), without the debug information a -dbg package
  # would take.
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  cxxflags=$(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
        -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" \
      --target quorvel qvtool qvtool-sync qvserver man_pages debian_changelog
(cd "$BUILD_DIR" && cpack -G DEB)
deb=$(ls -t "$BUILD_DIR"/quorvel_*.deb | head -n 1)
cp "$deb" .
deb=$(basename "$deb")
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
# lintian refuses to run as root without being told; it reads the package only.
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"
echo "Built $deb"
