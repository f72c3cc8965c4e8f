#!/usr/bin/env bash
# Fetches the magic source files that match the installed libmagic from Debian's `file`
# source package, into $1/Magdir. Uses a private sources list and apt state directory, so
# the system's apt configuration is never touched. Fails (without harm) when offline.
set -euo pipefail
dest=${1:?destination folder}
[ -d "$dest/Magdir" ] && [ -n "$(ls -A "$dest/Magdir")" ] && exit 0
version=$(dpkg-query -W -f='${Version}' libmagic1 2>/dev/null || true)
[ -n "$version" ] || { echo "fetch-magic: libmagic1 is not installed" >&2; exit 1; }
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src http://deb.debian.org/debian $codename main" > "$work/sources.list"
apt_opts=(-q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1
          -o APT::Sandbox::User=root)
timeout 180 apt-get "${apt_opts[@]}" update >/dev/null
(cd "$work/src" && timeout 180 apt-get "${apt_opts[@]}" source --download-only "file=$version" >/dev/null)
dsc=$(ls "$work"/src/*.dsc | head -n 1)
if command -v dpkg-source >/dev/null; then
  (cd "$work/src" && dpkg-source --no-check -x "$dsc" tree >/dev/null)
else
  mkdir -p "$work/src/tree"
  tar -xzf "$work"/src/*.orig.tar.gz -C "$work/src/tree" --strip-components=1
fi
mkdir -p "$dest"
rm -rf "$dest/Magdir"
cp -r "$work/src/tree/magic/Magdir" "$dest/Magdir"
echo "fetch-magic: $(ls "$dest/Magdir" | wc -l) magic source files of file $version"
