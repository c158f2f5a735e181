#!/usr/bin/env bash
# The native half of save_downloaded_file with a document sent as the page sends it (a JSON array
# of numbers): the bridge's decoding and the write, against one SAX parse of the same text that
# keeps nothing (the floor); median wall time and peak memory of RUNS runs each.
#   bench/save_downloaded_file.sh [BENCH_BINARY] [MIB] [RUNS]
set -euo pipefail
bench=${1:-build/bench/bench_save_downloaded_file}
mib=${2:-20}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" generate "$work/message.json" "$work/data.bin" "$mib"
text_bytes=$(stat -c %s "$work/message.json")
echo "document: $mib MiB; message: $(( text_bytes / 1024 / 1024 )) MiB of JSON"

# One measured run: prints "seconds kib" (wall time, peak resident set).
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@" 2>"$work/stderr" >/dev/null || { cat "$work/stderr"; exit 1; }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/time")" | awk '{ printf "%.4f %s\n", $1 / 1e6, $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/save.txt"; : > "$work/floor.txt"
for i in $(seq "$runs"); do
    rm -rf "$work/out"
    measure "$bench" save "$work/message.json" "$work/out" >> "$work/save.txt"
    phases=$(cat "$work/stderr")
    cmp -s "$work/data.bin" "$work/out/bench.bin" || { echo "saved bytes differ"; exit 1; }
    measure "$bench" floor "$work/message.json" >> "$work/floor.txt"
done
echo "last save run: $phases"

save_s=$(cut -d' ' -f1 "$work/save.txt" | median); save_kib=$(cut -d' ' -f2 "$work/save.txt" | median)
floor_s=$(cut -d' ' -f1 "$work/floor.txt" | median); floor_kib=$(cut -d' ' -f2 "$work/floor.txt" | median)
awk -v ss="$save_s" -v sk="$save_kib" -v fs="$floor_s" -v fk="$floor_kib" -v runs="$runs" -v text="$text_bytes" -v mib="$mib" 'BEGIN {
    budget = text / 1024 + 2 * mib * 1024  # KiB: the text plus twice the file
    printf "median of %d runs        time        peak memory\n", runs
    printf "decode + save             %7.3f s   %8.1f MiB\n", ss, sk / 1024
    printf "SAX parse (floor)         %7.3f s   %8.1f MiB\n", fs, fk / 1024
    printf "ratio                     %7.2fx     peak / (text + 2x file) %.2f\n", ss / fs, sk / budget
    printf "ROW {\"key\":\"save-native\",\"measured\":\"%.2f s, peak %.0f MiB\",\"floor\":\"%.2f s\",\"ratio\":%.2f,\"goal\":\"<= 2x the parse; peak <= text + 2x file (%.0f MiB)\",\"within\":%s}\n", ss, sk / 1024, fs, ss / fs, budget / 1024, (ss / fs <= 2 && sk <= budget) ? "true" : "false"
}'
