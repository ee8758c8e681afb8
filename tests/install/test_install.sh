#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks it as a desktop and a user meet it:
# the validators, the ".qmd" type recognised by content in a private XDG tree, the file
# type's default program, the manual pages, the completion and the installed programs.
#   test_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
id=com.quillonbergwerk.Grendalux
type=application/x-grendalux-qmd

tmp=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli update-mime-database update-desktop-database \
  xdg-mime mimetype man file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/test installs it)"
done

root=$tmp/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$root/usr
share=$usr/share

for f in bin/grendalux bin/grendalux-cli \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/mime/packages/$id.xml share/icons/hicolor/scalable/apps/$id.svg \
  share/man/man1/grendalux.1.gz share/man/man1/grendalux-cli.1.gz \
  share/bash-completion/completions/grendalux-cli lib/udev/rules.d/70-grendalux.rules \
  share/grendalux/template.txt share/grendalux/help/index.html \
  share/grendalux/screenshots/main-window.png share/doc/grendalux/copyright \
  share/doc/grendalux/changelog.gz; do
  [ -f "$usr/$f" ] || fail "not installed: /usr/$f"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

# The validators, and the names the pieces use for each other.
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$tmp/as.out" ||
  fail "appstreamcli: $(cat "$tmp/as.out")"
grep -qx "Exec=grendalux %F" "$share/applications/$id.desktop" || fail "Exec"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "Icon"
grep -qx "MimeType=$type;" "$share/applications/$id.desktop" || fail "MimeType"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$share/metainfo/$id.metainfo.xml" || fail "launchable"
grep -q 'TAG+="uaccess"' "$usr/lib/udev/rules.d/70-grendalux.rules" || fail "uaccess"

# The installed programs.
cli=$usr/bin/grendalux-cli
[ "$("$cli" --version)" = "grendalux-cli 2.52" ] || fail "grendalux-cli --version"
[ "$("$usr/bin/grendalux" --version)" = "grendalux 2.52" ] || fail "grendalux --version"
"$usr/bin/grendalux" --help | grep -q "^usage: grendalux " || fail "grendalux --help"
set +e
QT_QPA_PLATFORM=offscreen "$usr/bin/grendalux" --no-such-option 2>"$tmp/err"
status=$?
set -e
if [ $status -ne 2 ] || ! grep -q "unknown option: --no-such-option" "$tmp/err"; then
  fail "an unknown option gave $status: $(cat "$tmp/err")"
fi

# A real data file: a short recording from a simulated meter.
"$cli" simulate serial-b >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim=$!
for _ in $(seq 100); do
  [ -s "$tmp/sim.out" ] && break
  sleep 0.1
done
device=$(head -n 1 "$tmp/sim.out")
[ -n "$device" ] || fail "no simulated meter: $(cat "$tmp/sim.err")"
"$cli" record --meter serial --device "$device" --samples 3 --name "Install check" \
  "$tmp/run.qmd" 2>"$tmp/record.err" || fail "record: $(cat "$tmp/record.err")"
kill "$sim"
wait "$sim" 2>/dev/null || true
sim=
"$cli" info "$tmp/run.qmd" | grep -q '"name":"Install check"' || fail "info on the recording"

# A private XDG tree: the installed type and entry only, plus the system's base types.
export XDG_DATA_HOME=$tmp/xdg-home XDG_CONFIG_HOME=$tmp/xdg-config
export XDG_DATA_DIRS=$share:/usr/share XDG_CONFIG_DIRS=$tmp/xdg-config-dirs
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"
# xdg-mime's own lookup, not a desktop's.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
update-mime-database "$share/mime"
update-desktop-database "$share/applications"

cp "$tmp/run.qmd" "$tmp/renamed-recording"  # the header alone must say what it is
printf 'Quillonbergwerk Tolvandrimeter\n' >"$tmp/look-alike"
while read -r name expected; do
  got=$(xdg-mime query filetype "$tmp/$name")
  [ "$got" = "$expected" ] || fail "xdg-mime query filetype $name: $got, expected $expected"
done <<CASES
run.qmd $type
renamed-recording $type
look-alike text/plain
CASES
got=$(xdg-mime query default "$type")
[ "$got" = "$id.desktop" ] || fail "default program for $type: $got"

# Manual pages: found, and rendered without a warning.
for page in grendalux grendalux-cli; do
  [ "$(MANPATH=$share/man man -w "$page")" = "$share/man/man1/$page.1.gz" ] ||
    fail "man -w $page"
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man1/$page.1.gz" 2>"$tmp/man.err" >/dev/null
  [ ! -s "$tmp/man.err" ] || fail "man $page: $(cat "$tmp/man.err")"
done

# The completion offers the graphs after --graph and the options of a command.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  complete_line() {
    bash -c 'source /usr/share/bash-completion/bash_completion
      source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
      _grendalux_cli; echo "${COMPREPLY[*]}"' _ "$share/bash-completion/completions/grendalux-cli" "$@"
  }
  [ "$(complete_line grendalux-cli plot a.qmd --graph t)" = "temp thrust" ] ||
    fail "completion of --graph: $(complete_line grendalux-cli plot a.qmd --graph t)"
  [ "$(complete_line grendalux-cli record --s)" = "--samples --seconds --start-above-amps \
--stop-below-volts --stop-below-amps --stop-after-ah --stop-after-wh --stream" ] ||
    fail "completion of record's options"
  [ "$(complete_line grendalux-cli c)" = "convert" ] || fail "completion of the commands"
else
  fail "bash-completion is missing (scripts/test installs it)"
fi

echo "installed tree checked"
