#!/usr/bin/env bash
# Checks an installed tree: ROOT holds what was installed for PREFIX (ROOT = PREFIX for a plain
# install, the unpacked package for PREFIX /usr). Usage: check_installed_files.sh ROOT PREFIX
set -euo pipefail
root=$1 prefix=$2
id=com.velmo.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$root/bin/velmo-desktop" ] || fail "no executable bin/velmo-desktop"

entry=$root/share/applications/$id.desktop
[ -f "$entry" ] || fail "no launcher entry share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
# One key of the main group ([Desktop Entry]) or of the quit action's group.
key() { awk -F= -v group="$1" -v key="$2" '/^\[/ {in_group = ($0 == "[" group "]")} in_group && $1 == key {print substr($0, length(key) + 2)}' "$entry"; }
[ "$(key "Desktop Entry" Exec)" = "$prefix/bin/velmo-desktop" ] || fail "Exec is '$(key "Desktop Entry" Exec)'"
[ "$(key "Desktop Entry" Icon)" = "$id" ] || fail "Icon is '$(key "Desktop Entry" Icon)'"
[ "$(key "Desktop Entry" StartupWMClass)" = "Velmo" ] || fail "StartupWMClass is '$(key "Desktop Entry" StartupWMClass)'"
[ "$(key "Desktop Entry" Actions)" = "quit;" ] || fail "Actions is '$(key "Desktop Entry" Actions)'"
[ "$(key "Desktop Action quit" Name)" = "退出" ] || fail "the quit action is named '$(key "Desktop Action quit" Name)'"
[ "$(key "Desktop Action quit" Exec)" = "$prefix/bin/velmo-desktop --quit" ] || fail "the quit action runs '$(key "Desktop Action quit" Exec)'"

icons=$root/share/icons/hicolor
grep -q "<svg" "$icons/scalable/apps/$id.svg" 2>/dev/null || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png=$icons/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The width and height in the PNG header, and a picture that is not one flat colour.
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is $(identify -format '%wx%h' "$png")"
  [ "$(identify -format '%k' "$png")" -gt 1 ] || fail "$png is one flat colour"
done
echo "installed files: ok"
