#!/usr/bin/env bash
# Installs the build into a staging folder, as a package build does, and checks what an installed
# program is: the exact set of files and where they lie, a vemorin-cli that finds its library in
# the private folder and identifies files with the database that libmagic loads by default, the
# same answer from the desktop program, its Help command finding the installed help page, and desktop entry, AppStream data, manual pages and
# completions that their own tools accept and that name every option of the program.
#
#   InstallTest.sh BUILD-DIR PRIVATE-LIBDIR ZSH-COMPLETIONDIR WITH-GUI
set -euo pipefail
build=$1 libdir=$2 zshdir=$3 gui=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
prefix=/usr
root=$dest$prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

# The layout, every file of it: anything else (a test program, the faulty library) is a fault.
expected=(bin/vemorin-cli bin/vemorin-cluster "$libdir/lib_magic64.so" share/man/man1/vemorin-cli.1.gz
          share/man/man1/vemorin-cluster.1.gz
          share/bash-completion/completions/vemorin-cli "$zshdir/_vemorin-cli"
          share/fish/vendor_completions.d/vemorin-cli.fish
          share/doc/vemorin/NEWS.gz share/doc/vemorin/changelog.gz share/doc/vemorin/copyright
          share/lintian/overrides/vemorin)
if [ "$gui" = ON ]; then
  metainfo=$(cd "$root" && ls share/metainfo/*.metainfo.xml 2>/dev/null || true)
  expected+=(bin/vemorin share/man/man1/vemorin.1.gz share/applications/vemorin.desktop
             share/icons/hicolor/scalable/apps/vemorin.svg "${metainfo:-share/metainfo/(missing)}"
             share/vemorin/Vemorin.html)
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) \
  || fail "the installed files differ from the layout (< expected, > installed)"

# Identification as file(1) answers it, with the library from the private folder only. The
# row of one file is its CSV line (a list of one row is saved without the header).
row() { "$root/bin/vemorin-cli" -f csv "$1" || true; }
printf 'VEMORIN-PROBE\n' >"$work/probe"
printf 'x' | gzip >"$work/small.gz"
for f in "$work/small.gz" /etc/passwd; do
  got=$(row "$f" | cut -d';' -f2)
  [ "$got" = "\"$(file -b "$f")\"" ] || fail "vemorin-cli says $got for $f, file(1) says $(file -b "$f")"
done

# The database is libmagic's default at run time: a database that $MAGIC names is read.
printf '0\tstring\tVEMORIN-PROBE\tVemorin probe data\n' >"$work/probe.magic"
(cd "$work" && file -C -m probe.magic)
got=$(MAGIC=$work/probe.magic.mgc row "$work/probe" | cut -d';' -f2)
[ "$got" = '"Vemorin probe data"' ] || fail "with MAGIC set, vemorin-cli says $got"

# The long options of the program's help, each in the manual page and in every completion.
options=$("$root/bin/vemorin-cli" --help | grep -o -- '--[a-z-]*' | sort -u)
# mdoc writes "Fl \-format" for --format.
zcat "$root/share/man/man1/vemorin-cli.1.gz" | sed 's/\\-/-/g' >"$work/manual"
for file in "$work/manual" "$root/share/bash-completion/completions/vemorin-cli" \
            "$root/$zshdir/_vemorin-cli" "$root/share/fish/vendor_completions.d/vemorin-cli.fish"; do
  for option in $options; do
    # The manual's "Fl -format", fish's "-l format".
    grep -qE "(^|[^a-z-])(--?|-l )${option#--}\b" "$file" || fail "$(basename "$file") lacks $option"
  done
done
# vemorin-cluster runs the vemorin-cli beside it, its manual names every option it takes, and
# where Dask is installed a cluster of one worker gives vemorin-cli's answer.
[ "$("$root/bin/vemorin-cluster" --version)" = "$("$root/bin/vemorin-cli" --version | sed 's/^vemorin-cli/vemorin-cluster/')" ] \
  || fail "vemorin-cluster --version says $("$root/bin/vemorin-cluster" --version 2>&1)"
zcat "$root/share/man/man1/vemorin-cluster.1.gz" | sed 's/\\-/-/g' >"$work/cluster-manual"
for option in $("$root/bin/vemorin-cluster" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -qE "(^|[^a-z-])--?${option#--}\b" "$work/cluster-manual" || fail "vemorin-cluster.1 lacks $option"
done
if /usr/bin/python3 -c 'import distributed' 2>/dev/null; then
  [ "$("$root/bin/vemorin-cluster" --local 1 "$work/small.gz" /etc/passwd)" = "$("$root/bin/vemorin-cli" "$work/small.gz" /etc/passwd)" ] \
    || fail "vemorin-cluster --local 1 answers otherwise than vemorin-cli"
fi
bash -n "$root/share/bash-completion/completions/vemorin-cli" || fail "bash completion does not parse"
if [ -r /usr/share/bash-completion/bash_completion ]; then
  completed=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_WORDS=(vemorin-cli --form); COMP_CWORD=1; COMP_LINE="vemorin-cli --form"; COMP_POINT=${#COMP_LINE}
    _vemorin_cli vemorin-cli --form vemorin-cli; echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/vemorin-cli")
  [ "$completed" = --format ] || fail "bash completes --form as '$completed'"
fi
for page in "$root"/share/man/man1/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

if [ "$gui" = ON ]; then
  desktop-file-validate "$root/share/applications/vemorin.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$root/$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
  # The window gives the same row, without a word about its database.
  mkdir -m 700 "$work/home"
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/home \
    QT_QPA_PLATFORM=offscreen \
    VEMORIN_TEST_ROWS_FILE=$work/rows.csv "$root/bin/vemorin" "$work/small.gz" 2>"$work/window.log" </dev/null \
    || fail "vemorin ended with $?"
  grep -v '^QStandardPaths' "$work/window.log" >&2 && fail "vemorin showed messages"
  [ "$(cat "$work/rows.csv" 2>/dev/null)" = "$(row "$work/small.gz")" ] \
    || fail "the window's row differs from vemorin-cli's"
  # The Help command of the installed program opens the installed help page.
  cmp -s "$root/share/vemorin/Vemorin.html" "$(dirname "$0")/../../resources/help/Vemorin.html" \
    || fail "the installed help page is not the source's"
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/home \
    QT_QPA_PLATFORM=offscreen \
    VEMORIN_TEST_ROWS_FILE=$work/help-rows.csv VEMORIN_TEST_COMMAND=help "$root/bin/vemorin" \
    2>"$work/help.log" </dev/null || fail "vemorin ended with $? for Help"
  opened=$(sed -n 's/^Open: //p' "$work/help.log")
  [ -n "$opened" ] && [ "$(realpath "$opened")" = "$(realpath "$root/share/vemorin/Vemorin.html")" ] \
    || fail "Help opened '${opened}' and said: $(grep -v '^QStandardPaths' "$work/help.log")"
fi

[ "$failures" -eq 0 ] && echo "installed layout, library, database, desktop files, manuals and completions: all checks passed"
exit $((failures > 0))
