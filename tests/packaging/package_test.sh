#!/usr/bin/env bash
# The Debian package of a build: its files and its control fields. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1 here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
machine=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "velmo-desktop_1.0.0_${machine}.deb" ] || fail "package file $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root"
"$here/check_installed_files.sh" "$work/root/usr" /usr
listed=$(cd "$work/root" && find . -type f | sort)
[ "$(grep -c . <<<"$listed")" -eq 11 ] || fail "unexpected files in the package: $listed"
cmp -s "$work/root/usr/bin/velmo-desktop" "$build/velmo-desktop" || fail "the packaged program is not the build's"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmo-desktop ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$machine" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
grep -q "^ Depends: " <<<"$(dpkg-deb -I "$deb")" || fail "dpkg-deb -I shows no Depends"
depends=$(field Depends)
# Every library the program links comes from a package it depends on, and so do the font and the
# open command.
needs=(fonts-noto-cjk xdg-utils)
known=$(ldconfig -p)
for library in $(objdump -p "$build/velmo-desktop" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(awk -v lib="$library" '$1 == lib {print $NF; exit}' <<<"$known")
  [ -n "$path" ] || fail "cannot find $library"
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")") || fail "no package holds $path"
  needs+=("${owner%%:*}")
done
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in $(printf '%s\n' "${needs[@]}" | sort -u); do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
echo "package $(basename "$deb"): ok (Depends: $depends)"
