#!/usr/bin/env bash
# Builds the Debian package: the set-up's packages, a build configured for /usr with Debian's
# build flags (hardening included) in build-deb/, without the tests, then `cpack -G DEB`.
# Prints the path of the package, vemorin_<version>_<arch>.deb in that folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VEMORIN_PACKAGE_DIR:-$top/build-deb}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
# The build type "None" adds nothing to Debian's flags, as Debian's own CMake builds do.
VEMORIN_BUILD_DIR=$build VEMORIN_BUILD_TYPE=None \
  VEMORIN_CMAKE_ARGS="-DCMAKE_INSTALL_PREFIX=/usr -DVEMORIN_BUILD_TESTS=OFF ${VEMORIN_CMAKE_ARGS:-}" \
  "$top/scripts/setup.sh" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/vemorin_*.deb
