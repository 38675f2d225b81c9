#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed tree elsewhere, and starts the
# installed programs from there: they must find their libraries and data in the tree (not in the
# build folder), answer --help and --version without a display, and the desktop entries and the
# ".kpf" MIME type must be valid and tie ".kpf" to Kp9.
#   test_install.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2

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
         lib/kp9/libpellcam.so lib/kp9/libkorcamapi.so lib/kp9/libtesselib.so \
         share/kp9/Language/Kp9ENU.lng share/kp9/Guide/English/Welcome.htm \
         share/applications/kp9.desktop share/applications/pellixcapture.desktop \
         share/icons/hicolor/scalable/apps/kp9.svg share/icons/hicolor/48x48/apps/kp9.png \
         share/icons/hicolor/scalable/apps/pellixcapture.svg share/icons/hicolor/48x48/apps/pellixcapture.png \
         share/mime/packages/kp9.xml; do
  [ -f "$p/$f" ] || fail "not installed: $f"
done

# The installed programs resolve the suite's libraries inside the tree.
for prog in Kp9 PellixCapture; do
  libs=$(ldd "$p/bin/$prog" 2>&1 | grep -E "not found|lib(pellcam|korcamapi|tesselib)\.so")
  expect "$libs" "libkorcamapi\.so => $p/bin/\.\./lib/kp9/libkorcamapi\.so" "$prog's camera library"
  if grep -q "not found" <<<"$libs"; then fail "$prog: unresolved libraries"$'\n'"$libs"; fi
  if grep -qF "$build" <<<"$(readelf -d "$p/bin/$prog")"; then fail "$prog: run path into the build folder"; fi
done
expect "$(ldd "$p/bin/Kp9")" "libpellcam\.so => $p/bin/\.\./lib/kp9/libpellcam\.so" "Kp9's camera library"

# Settings and data of the runs below stay in the temporary folder.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME"
unset LD_LIBRARY_PATH LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# --help and --version need no display: without one, Qt could not start at all.
for prog in Kp9 PellixCapture; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$p/bin/$prog" --version 2>&1)
  [ "$out" = "$prog $version" ] || fail "$prog --version printed '$out', not '$prog $version'"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$p/bin/$prog" --help 2>&1) || fail "$prog --help: status $?"
  expect "$out" "^Usage: $prog" "$prog --help"
  expect "$out" "--version" "$prog --help"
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

# The console opens the simulated camera through the installed camera library and shows its dialog.
out=$(KORCAM_SIM_CAMERAS=453 timeout 120 "$p/bin/PellixCapture" --test-paths 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "PellixCapture --test-paths: status $status"$'\n'"$out"
expect "$out" "^camera: model 453\$" "PellixCapture camera"
expect "$out" "^main dialog: shown\$" "PellixCapture main dialog"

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
  expect "$(cat "$p/share/applications/mimeinfo.cache" 2>/dev/null)" \
    "^application/x-kp9-document=kp9\.desktop;\$" "Kp9 as the handler of .kpf"
else
  fail "update-mime-database or update-desktop-database missing (shared-mime-info, desktop-file-utils)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree in order"
