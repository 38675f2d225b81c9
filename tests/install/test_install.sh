#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed tree elsewhere, and starts the
# installed programs from there: they must find their libraries, data, manual and icons in the
# tree (not in the build folder), answer --help and --version without a display and refuse
# unknown switches; the manual pages, copyright file, changelog, desktop entries, ".kpf" MIME type
# and AppStream metadata must be valid, the entries must tie ".kpf" and the pictures Kp9 opens to
# Kp9 and name each program's real window class. Last, the Debian package made from the same
# build must pass lintian --pedantic.
#   test_install.sh BUILD_DIR VERSION [package]   (the package and lintian only when asked)
set -uo pipefail
build=$1
version=$2
package=${3:-}
# The suite's libraries, from the prefix: in the multiarch folder, as Debian places libraries.
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)/kp9

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect TEXT PATTERN WHAT: grep -E PATTERN must match a line of TEXT.
expect() {
  grep -qE -- "$2" <<<"$1" || fail "$3: no line matching '$2' in:"$'\n'"$1"
}

if ! cmake --install "$build" --prefix "$tmp/staged" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
# Nothing may point back at where it was installed first.
mv "$tmp/staged" "$tmp/moved"
p=$tmp/moved

for f in bin/Kp9 bin/PellixCapture bin/Korvane_Uninstall \
         $libdir/libpellcam.so $libdir/libkorcamapi.so $libdir/libtesselib.so \
         share/kp9/Language/Kp9ENU.lng share/kp9/Guide/English/Welcome.htm \
         share/applications/kp9.desktop share/applications/pellixcapture.desktop \
         share/icons/hicolor/scalable/apps/kp9.svg share/icons/hicolor/48x48/apps/kp9.png \
         share/icons/hicolor/scalable/apps/pellixcapture.svg share/icons/hicolor/48x48/apps/pellixcapture.png \
         share/mime/packages/kp9.xml share/kp9/Documentation/Kp9.pdf \
         share/man/man1/Kp9.1.gz share/man/man1/PellixCapture.1.gz share/man/man1/Korvane_Uninstall.1.gz \
         share/doc/kp9/copyright share/doc/kp9/changelog.gz \
         share/metainfo/org.example.kp9.Kp9.metainfo.xml share/metainfo/org.example.kp9.PellixCapture.metainfo.xml; do
  [ -f "$p/$f" ] || fail "not installed: $f"
done

# The installed programs resolve the suite's libraries inside the tree.
for prog in Kp9 PellixCapture; do
  libs=$(ldd "$p/bin/$prog" 2>&1 | grep -E "not found|lib(pellcam|korcamapi|tesselib)\.so")
  expect "$libs" "libkorcamapi\.so => $p/bin/\.\./$libdir/libkorcamapi\.so" "$prog's camera library"
  if grep -q "not found" <<<"$libs"; then fail "$prog: unresolved libraries"$'\n'"$libs"; fi
  if grep -qF "$build" <<<"$(readelf -d "$p/bin/$prog")"; then fail "$prog: run path into the build folder"; fi
done
expect "$(ldd "$p/bin/Kp9")" "libpellcam\.so => $p/bin/\.\./$libdir/libpellcam\.so" "Kp9's camera library"

# Settings and data of the runs below stay in the temporary folder.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME"
unset LD_LIBRARY_PATH LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# The command lines are answered without a display: without one, Qt could not start at all (it
# would abort), so a status of 0 or 2 shows that the program answered before it.
#   call PROGRAM ARGS...: sets status, out (standard output) and err (standard error).
call() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$p/bin/$1" "${@:2}" >"$tmp/out" 2>"$tmp/err"
  status=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}
for prog in Kp9 PellixCapture Korvane_Uninstall; do
  call "$prog" --version
  [ "$status" -eq 0 ] && [ "$out" = "$prog $version" ] || fail "$prog --version: status $status, printed '$out'"
  for help in --help -h; do
    call "$prog" "$help"
    [ "$status" -eq 0 ] && [ -z "$err" ] || fail "$prog $help: status $status, standard error '$err'"
    expect "$out" "^Usage: $prog " "$prog $help"
    expect "$out" "^ +-h, --help " "$prog $help"
    expect "$out" "^ +--version " "$prog $help"
    wide=$(awk 'length > 80' <<<"$out")
    [ -z "$wide" ] || fail "$prog $help: lines over 80 columns:"$'\n'"$wide"
  done
done
# Refused: a usage error, status 2, the usage line on standard error, nothing started.
while read -r prog args; do
  read -ra argv <<<"$args"
  call "$prog" "${argv[@]}"
  [ "$status" -eq 2 ] || fail "$prog $args: status $status, not 2"$'\n'"$out$err"
  [ -z "$out" ] || fail "$prog $args: printed on standard output: $out"
  expect "$err" "^Usage: $prog \[OPTION\]\.\.\." "$prog $args on standard error"
  expect "$err" "'${argv[-1]}'" "$prog $args names what it refused"
done <<'CASES'
Kp9 --bogus
Kp9 --test-paths -x
Kp9 one.kpf two.kpf
Kp9 --test-command
PellixCapture --bogus
PellixCapture picture.png
CASES

# Manual pages made from --help, stored as Debian wants them (gzip -9 without name or time stamp),
# which man renders without a warning.
for prog in Kp9 PellixCapture Korvane_Uninstall; do
  page=$p/share/man/man1/$prog.1.gz
  [ -f "$page" ] || continue
  header=$(od -An -tx1 -N8 "$page" | tr -d ' ')
  [ "$header" = 1f8b080000000000 ] || fail "$prog.1.gz: gzip header $header carries a name or a time stamp"
  text=$(zcat "$page")
  expect "$text" "^\.TH " "$prog.1"
  grep -qF -- "$prog \- " <<<"$text" || fail "$prog.1: no NAME line"
  grep -qF -- '\fB\-\-version\fR' <<<"$text" || fail "$prog.1: no --version from --help"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $prog.1:"$'\n'"$warnings"
done

# A wrong call of the uninstall helper keeps its status (255) and now says how to call it.
out=$("$p/bin/Korvane_Uninstall" only-one 2>&1)
status=$?
[ "$status" -eq 255 ] || fail "Korvane_Uninstall with one argument: status $status, not 255"
expect "$out" "^Usage: Korvane_Uninstall /PRODUCT" "Korvane_Uninstall usage"

# Kp9 starts from the moved tree and reads its language file and first help page from share/kp9.
export QT_QPA_PLATFORM=offscreen
out=$(KORCAM_SIM_CAMERAS= timeout 120 "$p/bin/Kp9" --test-paths 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "Kp9 --test-paths: status $status"$'\n'"$out"
expect "$out" "^data folder: $p/share/kp9/\$" "Kp9 data folder"
expect "$out" "^language files: .*$p/share/kp9/Language/Kp9ENU\.lng" "Kp9 language files"
expect "$out" "^active language: English\$" "Kp9 language"
expect "$out" "^help page: $p/share/kp9/Guide/English/Welcome\.htm\$" "Kp9 help page"
expect "$out" "^help text: Welcome Open an image" "Kp9 help page text"
expect "$out" "^window icon: (compiled in|theme kp9)\$" "Kp9 window icon"

# Help > Manual hands the installed manual to the desktop's opener (a stand-in on PATH that writes
# down what it was given) as a person chooses it from the menu.
mkdir -p "$tmp/opener"
printf '#!/bin/sh\nprintf "%%s" "$1" >"%s/opened.part" && mv "%s/opened.part" "%s/opened"\n' \
  "$tmp" "$tmp" "$tmp" >"$tmp/opener/xdg-open"
chmod +x "$tmp/opener/xdg-open"
PATH=$tmp/opener:$PATH KORCAM_SIM_CAMERAS= "$p/bin/Kp9" --test-no-splash --test-menu-item Help/Manual \
  >"$tmp/manual.log" 2>&1 &
kp9=$!
for _ in $(seq 1200); do
  [ -f "$tmp/opened" ] || ! kill -0 "$kp9" 2>/dev/null && break
  sleep 0.1
done
kill "$kp9" 2>/dev/null
wait "$kp9" 2>/dev/null
if [ -f "$tmp/opened" ]; then
  opened=$(cat "$tmp/opened")
  [ "$opened" = "$p/share/kp9/Documentation/Kp9.pdf" ] || fail "Help > Manual opened '$opened'"
else
  fail "Help > Manual opened nothing:"$'\n'"$(cat "$tmp/manual.log")"
fi

# The console opens the simulated camera through the installed camera library and shows its dialog.
out=$(KORCAM_SIM_CAMERAS=453 timeout 120 "$p/bin/PellixCapture" --test-paths 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "PellixCapture --test-paths: status $status"$'\n'"$out"
expect "$out" "^camera: model 453\$" "PellixCapture camera"
expect "$out" "^main dialog: shown\$" "PellixCapture main dialog"
expect "$out" "^window icon: (compiled in|theme pellixcapture)\$" "PellixCapture window icon"

# Desktop entries by the freedesktop rules; ".kpf" is our MIME type and opens with Kp9.
if command -v desktop-file-validate >/dev/null; then
  for entry in "$p"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry:"$'\n'"$out"
    [ -z "$out" ] || fail "desktop-file-validate $entry:"$'\n'"$out"
  done
else
  fail "desktop-file-validate missing (Debian package desktop-file-utils; scripts/install-deps installs it)"
fi
if command -v update-mime-database >/dev/null && command -v update-desktop-database >/dev/null; then
  update-mime-database "$p/share/mime" >"$tmp/mime.log" 2>&1 || fail "update-mime-database: $(cat "$tmp/mime.log")"
  expect "$(cat "$p/share/mime/globs2" 2>/dev/null)" ":application/x-kp9-document:\*\.kpf(:|\$)" "MIME glob"
  update-desktop-database "$p/share/applications" || fail "update-desktop-database"
  for type in application/x-kp9-document image/bmp image/jpeg image/tiff image/png; do
    expect "$(cat "$p/share/applications/mimeinfo.cache" 2>/dev/null)" \
      "^$type=kp9\.desktop;\$" "Kp9 as the handler of $type"
  done
else
  fail "update-mime-database or update-desktop-database missing (shared-mime-info, desktop-file-utils)"
fi

# On a real X server: each desktop entry's StartupWMClass is the class of the windows its program
# maps (docks match windows to launchers by it), and the windows' icon is the one installed in the
# tree's icon theme (the offscreen runs above have no icon theme: there the compiled-in one shows).
#   window_class LOG PROGRAM ARGS...: prints the class of the first window the program maps
#   (nothing when none shows within the ceiling), then ends the program; its output goes to LOG.
window_class() {
  local pid id class= log=$1
  shift
  "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
      xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
      class=$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
      [ -n "$class" ] && break 2
    done
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "$class"
}
on_x() { xvfb-run -a -s "-screen 0 1280x1024x24" env -u QT_QPA_PLATFORM "$@"; }
if command -v xvfb-run >/dev/null && command -v xprop >/dev/null && command -v xwininfo >/dev/null; then
  # Kp9 without a camera, the console with one: each then shows its main window.
  for entry in kp9:Kp9: pellixcapture:PellixCapture:453; do
    IFS=: read -r desktop prog cameras <<<"$entry"
    export KORCAM_SIM_CAMERAS=$cameras
    out=$(on_x timeout 120 "$p/bin/$prog" --test-paths 2>&1)
    expect "$out" "^window icon: theme $desktop\$" "$prog window icon on X"
    wanted=$(sed -n 's/^StartupWMClass=//p' "$p/share/applications/$desktop.desktop")
    [ -n "$wanted" ] || fail "$desktop.desktop names no StartupWMClass"
    class=$(on_x bash -c "$(declare -f window_class)"'; window_class "$@"' _ "$tmp/$prog.x.log" "$p/bin/$prog" \
      $([ "$prog" = Kp9 ] && echo --test-no-splash))
    [ "$class" = "$wanted" ] || fail "$prog's windows have the class '$class', its entry says '$wanted'"$'\n'"$(cat "$tmp/$prog.x.log" 2>/dev/null)"
  done
else
  fail "xvfb-run, xprop or xwininfo missing (xvfb, x11-utils; scripts/install-deps installs them)"
fi

# AppStream metadata that software centres accept, one component per desktop entry; the newest
# release in it and in the changelog is this version.
if command -v appstreamcli >/dev/null; then
  for info in "$p"/share/metainfo/*.metainfo.xml; do
    out=$(appstreamcli validate --no-net "$info" 2>&1) || fail "appstreamcli validate $info:"$'\n'"$out"
    launch=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$info")
    [ -f "$p/share/applications/$launch" ] || fail "$info launches '$launch', which is not installed"
    release=$(grep -m1 -o '<release version="[^"]*"' "$info")
    [ "$release" = "<release version=\"$version\"" ] || fail "$info: newest release $release, not $version"
  done
else
  fail "appstreamcli missing (Debian package appstream; scripts/install-deps installs it)"
fi
top=$(zcat "$p/share/doc/kp9/changelog.gz" 2>/dev/null | head -1)
[[ "$top" == "kp9 ($version) "* ]] || fail "changelog.gz begins '$top', not with version $version"
# The copyright file in Debian's machine-readable format, a licence paragraph for each one named.
copyright=$(cat "$p/share/doc/kp9/copyright" 2>/dev/null)
expect "$copyright" "^Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/$" "copyright format"
for licence in $(sed -n 's/^License: //p' <<<"$copyright" | sort -u); do
  [ "$(grep -c "^License: $licence\$" <<<"$copyright")" -ge 2 ] || fail "copyright: no text for licence $licence"
done

# The Debian package of the same build, as scripts/package makes it, passes lintian --pedantic:
# no error, and no warning but those named here with the reason each stays.
if [ "$package" = package ]; then
  if command -v lintian >/dev/null; then
    if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1; then
      lintian --pedantic "$tmp"/deb/kp9_*.deb >"$tmp/lintian.log" 2>&1
      findings=$(grep -E '^[EW]: ' "$tmp/lintian.log")
      [ -z "$findings" ] || fail "lintian --pedantic on the package:"$'\n'"$(cat "$tmp/lintian.log")"
    else
      fail "cpack:"$'\n'"$(cat "$tmp/cpack.log")"
    fi
  else
    fail "lintian missing (scripts/install-deps installs it)"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree in order"
