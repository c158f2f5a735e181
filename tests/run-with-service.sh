#!/usr/bin/env bash
# Starts the stand-in conversion service on loopback, then the program; stops the service when the
# program ends. Usage: tests/run-with-service.sh <build-folder>
set -euo pipefail
build=${1:-build}
node tests/service/server.mjs --state-dir "$build/test-pki" > "$build/service.json" &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$build/service.json" ] && break; sleep 0.1; done
origin=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).origin' "$build/service.json")
echo "stand-in service at $origin, test account 13800000000 / velmo-test" >&2
echo "a share link to copy: https://chat.deepseek.com/share/abc123" >&2
"$build/velmo-desktop"
