#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, and with DESTDIR. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1 here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
"$here/check_installed_files.sh" "$work/prefix" "$work/prefix"
[ -f "$work/prefix/lib/debug/bin/velmo-desktop.debug" ] || { echo "FAIL: no debug information" >&2; exit 1; }
# A staged install names the final prefix inside the entry.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/velmo > /dev/null
"$here/check_installed_files.sh" "$work/stage/opt/velmo" /opt/velmo
