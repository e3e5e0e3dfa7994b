#!/usr/bin/env bash
# Builds the Debian package from the built programs with CPack and checks it
# as a user would meet it: its files and dependencies, the desktop entry and
# metainfo through their validators, the manual pages, and the unpacked
# desktop program started offscreen by a user who cannot write its bin/
# folder and whose home is a scratch folder.
#
# A user who cannot write bin/: as root (CI) chmod does not stop a write, so
# the program is run as the unprivileged user nobody through setpriv; as any
# other user bin/ is made read-only.
#
# Arguments: the build folder, the cpack program, the project's version, the
# folder of the program's modules relative to its bin/ folder.
set -euo pipefail
build=$1
cpack=$2
version=$3
modules=$4

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- the package ------------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tallymere_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no tallymere_${version}_*.deb in $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/bin/tallymere
  /usr/bin/tallymere-cli
  /usr/share/tallymere/kf.ini
  /usr/share/applications/example.tallymere.Tallymere.desktop
  /usr/share/metainfo/example.tallymere.Tallymere.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/tallymere.svg
  /usr/share/icons/hicolor/48x48/apps/tallymere.png
  /usr/share/icons/hicolor/256x256/apps/tallymere.png
  /usr/share/man/man1/tallymere.1.gz
  /usr/share/man/man1/tallymere-cli.1.gz
)
# The modules, where the program looks for them.
for module in online workbook; do
  expected+=("$(realpath -m "/usr/bin/$modules/libtallymere_$module.so")")
done
for f in "${expected[@]}"; do grep -qx "$f" "$work/files" || fail "missing from the package: $f"; done
if grep '^/usr/bin/.' "$work/files" | grep -vqx -e /usr/bin/tallymere -e /usr/bin/tallymere-cli; then
  fail "bin/ holds more than the two programs: $(grep '^/usr/bin/.' "$work/files" | tr '\n' ' ')"
fi

echo "Package: $(basename "$deb")"
for field in Package Version Section Maintainer Depends Recommends; do
  echo "$field: $(dpkg-deb -f "$deb" "$field")"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version"
[ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "Section"
depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the programs and modules (Qt Widgets, Qt Network, the C++
# library, the workbook library) and added for Qt's translations.
has_dep() { [[ ",$depends" == *", $1"* || ",$depends" == *",$1"* ]]; }
for dep in libqt6widgets6 libqt6network6 libstdc++6 libxlsxwriter qt6-translations-l10n; do
  has_dep "$dep" || fail "Depends lacks $dep: $depends"
done
# The images are the program's own PNGs: no SVG library or plugin is used.
! has_dep libqt6svg6 || fail "Depends holds libqt6svg6: $depends"

# ---- what is in it ------------------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/example.tallymere.Tallymere.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.tallymere.Tallymere.metainfo.xml" ||
  fail "metainfo"
for size in 48 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/tallymere.png" | grep -q "PNG image data, $size x $size" ||
    fail "the $size px icon"
done
for program in tallymere tallymere-cli; do
  page=$(zcat "$root/usr/share/man/man1/$program.1.gz")
  for section in NAME SYNOPSIS DESCRIPTION FILES '"EXIT STATUS"' EXAMPLES; do
    grep -q "^\.SH $section" <<<"$page" || fail "$program.1 has no $section section"
  done
  grep -qF '\-\-version' <<<"$page" || fail "$program.1 does not list the options"
done
[ "$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tallymere" --version)" = "tallymere $version" ] || fail "tallymere --version"
[ "$("$root/usr/bin/tallymere-cli" --version)" = "tallymere-cli $version" ] || fail "tallymere-cli --version"

# ---- the unpacked program, run by a user ----------------------------------------
home="$work/home"
mkdir -p "$home"
bin="$root/usr/bin"
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  as_user=()
fi
chmod a-w "$bin"
listing() { ls -la --time-style=+ "$bin"; }

# Whether the process has a handler for SIGTERM (signal 15: bit 14 of SigCgt).
catches_sigterm() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}

# Starts the program offscreen, waits until it catches SIGTERM (it then
# closes its windows as a user would, and the exit write runs), stops it that
# way and returns its exit status.
run_program() {
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen "${as_user[@]}" "$bin/tallymere" \
    >"$work/program.log" 2>&1 &
  local pid=$! waited=0
  until catches_sigterm "$pid"; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/program.log"; fail "the program ended at start"; }
    ((waited++ < 300)) || { kill -KILL "$pid"; fail "the program did not start in 30 s"; }
    sleep 0.1
  done
  sleep 1  # the window is made and shown; the signal would wait for it anyway
  kill -TERM "$pid"
  waited=0
  while kill -0 "$pid" 2>/dev/null; do
    ((waited++ < 300)) || { kill -KILL "$pid"; fail "the program did not close in 30 s"; }
    sleep 0.1
  done
  local status=0
  wait "$pid" || status=$?
  return "$status"
}

user_ini="$home/.config/tallymere/kf.ini"
before=$(listing)

# First start: the user's file is made from the installed default.
status=0
run_program || status=$?
[ "$status" -eq 0 ] || { cat "$work/program.log"; fail "first start ended with status $status"; }
[ -f "$user_ini" ] || fail "no settings file in the user's config folder"
# The exit adds the window's place in a section of its own; the rest is the
# installed default as it stands.
without_window() { awk '{ line = $0; sub(/\r$/, "", line) } line ~ /^\[/ { skip = (line == "[Window]") } !skip' "$1"; }
cmp -s <(without_window "$user_ini") "$root/usr/share/tallymere/kf.ini" ||
  { diff <(without_window "$user_ini") "$root/usr/share/tallymere/kf.ini" | cat -A; fail "the user's file is not the installed default"; }
[ "$(stat -c %a "$(dirname "$user_ini")")" = 700 ] || fail "the user's settings folder is not private"
[ "$(listing)" = "$before" ] || fail "bin/ changed: $(listing)"

# Second start with remembering on and no page code, and a kf.ini beside the
# program that the user cannot write: the user's file stays in use, and the
# exit writes the page code of the four-fold table ("1-1") into it.
chmod u+w "$bin"
printf '[Options]\nsave_fun=1\nfun_num=7\n' >"$bin/kf.ini"
chmod a-w "$bin"
if [ "$(id -u)" -ne 0 ]; then chmod a-w "$bin/kf.ini"; fi
before=$(listing)
# Rewritten in place, so that the file keeps its owner.
edited=$(sed 's/^save_fun=.*/save_fun=1/; s/^fun_num=.*/fun_num=/' "$user_ini")
printf '%s\n' "$edited" >"$user_ini"
run_program || status=$?
[ "$status" -eq 0 ] || { cat "$work/program.log"; fail "second start ended with status $status"; }
grep -qx "fun_num=1-1" "$user_ini" || fail "the exit did not write the user's file: $(cat "$user_ini")"
grep -qx "save_fun=1" "$user_ini" || fail "the user's file lost save_fun"
[ "$(listing)" = "$before" ] || fail "bin/ changed: $(listing)"
[ "$(cat "$bin/kf.ini")" = "$(printf '[Options]\nsave_fun=1\nfun_num=7')" ] || fail "bin/kf.ini was written"
echo "PASS"
