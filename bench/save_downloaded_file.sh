#!/usr/bin/env bash
# save_downloaded_file with a 20 MiB document sent as a JSON array of numbers, against `cp` of the
# same bytes (the floor): median wall time and peak memory of RUNS runs each, as ratios.
#   bench/save_downloaded_file.sh [BENCH_BINARY] [MIB] [RUNS]
set -euo pipefail
bench=${1:-build/bench/bench_save_downloaded_file}
mib=${2:-20}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" generate "$work/message.json" "$work/data.bin" "$mib"
echo "document: $mib MiB; message: $(( $(stat -c %s "$work/message.json") / 1024 / 1024 )) MiB of JSON"

# One measured run: prints "seconds kib" (wall time to the nanosecond, peak resident set).
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@" 2>"$work/stderr" >/dev/null || { cat "$work/stderr"; exit 1; }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(cat "$work/time")" | awk '{ printf "%.4f %s\n", $1 / 1e6, $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/save.txt"; : > "$work/cp.txt"
for i in $(seq "$runs"); do
    rm -rf "$work/out" "$work/cp"; mkdir -p "$work/cp"
    measure "$bench" save "$work/message.json" "$work/out" >> "$work/save.txt"
    phases=$(cat "$work/stderr")
    cmp -s "$work/data.bin" "$work/out/bench.bin" || { echo "saved bytes differ"; exit 1; }
    measure cp "$work/data.bin" "$work/cp/data.bin" >> "$work/cp.txt"
done
echo "last save run: $phases"

save_s=$(cut -d' ' -f1 "$work/save.txt" | median); save_kib=$(cut -d' ' -f2 "$work/save.txt" | median)
cp_s=$(cut -d' ' -f1 "$work/cp.txt" | median); cp_kib=$(cut -d' ' -f2 "$work/cp.txt" | median)
awk -v ss="$save_s" -v sk="$save_kib" -v cs="$cp_s" -v ck="$cp_kib" -v runs="$runs" 'BEGIN {
    printf "median of %d runs   time        peak memory\n", runs
    printf "save_downloaded_file %7.3f s   %8.1f MiB\n", ss, sk / 1024
    printf "cp (floor)           %7.3f s   %8.1f MiB\n", cs, ck / 1024
    printf "ratio                %7.1fx     %6.1fx\n", (cs > 0 ? ss / cs : 0), sk / ck
}'
