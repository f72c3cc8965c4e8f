#!/usr/bin/env bash
# Installs what the build needs (only the missing Debian packages), fetches the magic
# source files from Debian's `file` source package, and builds into ./build.
# Safe to run again: every step is skipped when its result is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VEMORIN_BUILD_DIR:-$top/build}
cd "$top"

packages=(cmake ninja-build g++ pkg-config libmagic-dev libmagic-mgc file libgtest-dev
          qt6-base-dev libqt6svg6 libcurl4-openssl-dev libsystemd-dev dpkg-dev python3 clang libclang-rt-14-dev
          dbus-daemon xdg-utils desktop-file-utils locales jq
          libseccomp-dev libarchive-dev libarchive-tools shared-mime-info zip unzip p7zip-full cpio zstd lz4 xz-utils bzip2 genisoimage gcab clang-format)
missing=()
# The installed-layout test checks the AppStream data and the manual pages with their own tools.
packages+=(appstream man-db)
# vemorin-cluster's test runs a Dask cluster with Debian's Python; nothing else needs it.
packages+=(python3-distributed)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q || true
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$top/scripts/fetch-magic.sh" "$top/.deps/magic" || echo "setup: magic sources unavailable; the program will use magic.mgc"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VEMORIN_BUILD_TYPE:-RelWithDebInfo}" \
      -DVEMORIN_MAGIC_SOURCES="$top/.deps/magic/Magdir" ${VEMORIN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
