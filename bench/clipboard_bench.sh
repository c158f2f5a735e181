#!/usr/bin/env bash
# Clipboard watcher benchmark: classification of 10 MiB texts against one memchr pass over an AI
# answer of that size (one floor for every text), and the CPU time of the idle watcher on a real
# pasteboard under Xvfb, in runs side by side:
#   text      the bench process (GTK main loop + watcher), an unchanged text on the pasteboard
#   image     the same with an image on the pasteboard (every read fails)
#   baseline  the same process without the watcher
#   program   the real program: its "clipboard" thread, its main thread and the whole process
# Usage: bench/clipboard_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_IDLE=${2:-60}
BENCH=$BUILD/clipboard_bench
PROGRAM=$BUILD/velmo-desktop

cmake --build "$BUILD" --target clipboard_bench velmo-desktop -j"${JOBS:-3}" >/dev/null

WORK=$(mktemp -d)
WORK_CLASSIFY=$WORK/classify.txt
# Every process started here leads its own process group; the runs below are subshells, so the
# group ids are kept in a file.
track() { echo "$1" >>"$WORK/pids"; }
cleanup() {
  if [ -f "$WORK/pids" ]; then
    while read -r pid; do kill -- -"$pid" 2>/dev/null || true; done <"$WORK/pids"
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "== classification"
"$BENCH" classify 10 | tee "$WORK_CLASSIFY"
# Every case's classify time over the floor measured in turns with it; the worst case counts.
awk '/ classify / { for (i = 1; i <= NF; i++) { if ($i == "classify") t = $(i + 1) + 0; if ($i == "floor") f = $(i + 1) + 0; if ($i == "ratio") r = $(i + 1) + 0 }
                    if ($1 == "answer") answer = t
                    if (r > worst) { worst = r; name = $1; wt = t; wf = f } }
     END { printf "ROW {\"key\":\"classify\",\"value\":%.3f,\"unit\":\"ms\",\"measured\":\"answer %.2f ms; worst input (%s) %.2f ms\",\"floorValue\":%.3f,\"floor\":\"one memchr pass over the answer, %.2f ms\",\"ratio\":%.3f,\"goal\":\"<= 3x the pass, worst input, every run\",\"within\":%s,\"every\":true,\"action\":\"copy 10 MiB of text: classify it\"}\n", wt, answer, name, wt, wf, wf, worst, worst <= 3 ? "true" : "false" }' "$WORK_CLASSIFY"


# Starts Xvfb in its own process group; prints the display name.
start_display() {
  local fifo=$WORK/displayfd.$1
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  track $!
  local number
  read -r number <"$fifo"
  echo ":$number"
}

own_clipboard() {  # display, then "text" or "image"
  if [ "$2" = image ]; then
    printf '\x89PNG\r\n\x1a\n' >"$WORK/image.png"
    DISPLAY=$1 setsid xclip -selection clipboard -t image/png -i "$WORK/image.png" </dev/null >/dev/null 2>&1 &
  elif [ "$2" = large ]; then
    # 10 MiB of text that stays on the pasteboard, unchanged
    head -c 7864320 /dev/urandom | base64 -w 100 >"$WORK/large.txt"
    DISPLAY=$1 setsid xclip -selection clipboard -i "$WORK/large.txt" </dev/null >/dev/null 2>&1 &
  else
    printf '%s' "an unchanged sentence on the pasteboard" | DISPLAY=$1 setsid xclip -selection clipboard >/dev/null 2>&1 &
  fi
  track $!
  sleep 0.3
}

run_bench() {  # name, clipboard content, extra args
  local display
  display=$(start_display "$1")
  own_clipboard "$display" "$2"
  DISPLAY=$display "$BENCH" idle "$SECONDS_IDLE" ${3:-} >"$WORK/$1.out" 2>"$WORK/$1.err"
}

thread_ticks() {  # pid, thread name: utime+stime in clock ticks
  local tid
  for tid in /proc/"$1"/task/*; do
    if [ "$(cat "$tid/comm")" = "$2" ]; then
      awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$tid/stat"
      return
    fi
  done
  echo 0
}

process_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' /proc/"$1"/stat; }

run_program() {
  local display
  display=$(start_display program)
  own_clipboard "$display" text
  mkdir -p "$WORK/user"/{runtime,home,data,config,cache}
  chmod 700 "$WORK/user/runtime"
  DISPLAY=$display XDG_RUNTIME_DIR=$WORK/user/runtime HOME=$WORK/user/home XDG_DATA_HOME=$WORK/user/data \
    XDG_CONFIG_HOME=$WORK/user/config XDG_CACHE_HOME=$WORK/user/cache setsid "$PROGRAM" >"$WORK/program.err" 2>&1 &
  local pid=$!
  track "$pid"
  sleep 10  # start-up, page load, the first read
  local hz watcher0 main0 all0 watcher1 main1 all1
  hz=$(getconf CLK_TCK)
  watcher0=$(thread_ticks "$pid" clipboard) main0=$(thread_ticks "$pid" main) all0=$(process_ticks "$pid")
  sleep "$SECONDS_IDLE"
  watcher1=$(thread_ticks "$pid" clipboard) main1=$(thread_ticks "$pid" main) all1=$(process_ticks "$pid")
  awk -v s="$SECONDS_IDLE" -v hz="$hz" -v w=$((watcher1 - watcher0)) -v m=$((main1 - main0)) -v a=$((all1 - all0)) 'BEGIN {
    printf "program: %d s, clipboard thread %.0f ms (%.4f %%), main thread %.0f ms (%.4f %%), process %.0f ms (%.4f %%) [tick %.0f ms]\n",
      s, 1000*w/hz, 100*w/hz/s, 1000*m/hz, 100*m/hz/s, 1000*a/hz, 100*a/hz/s, 1000/hz }' >"$WORK/program.out"
}

echo "== idle, $SECONDS_IDLE s each, side by side"
run_bench text text &
run_bench large large &
run_bench image image &
run_bench baseline text --no-watcher &
run_program &
wait
for name in text large image baseline program; do
  printf '%-9s ' "$name"
  cat "$WORK/$name.out"
done
# The bench process with the watcher (a short text, 10 MiB of text, an image on the pasteboard)
# against the same process without it: the extra CPU time in % of one core.
cpu_of() { sed -n 's/.*CPU \([0-9.]*\) ms.*/\1/p' "$WORK/$1.out"; }
wall_of() { sed -n 's/.*: \([0-9.]*\) s wall.*/\1/p' "$WORK/$1.out"; }
awk -v t="$(cpu_of text)" -v tw="$(wall_of text)" -v l="$(cpu_of large)" -v lw="$(wall_of large)" \
    -v i="$(cpu_of image)" -v iw="$(wall_of image)" -v b="$(cpu_of baseline)" -v bw="$(wall_of baseline)" 'BEGIN {
  small = 100 * t / (tw * 1000); large = 100 * l / (lw * 1000); image = 100 * i / (iw * 1000); base = 100 * b / (bw * 1000)
  worst = (small > large) ? small : large; worst = (worst > image) ? worst : image
  printf "ROW {\"key\":\"watcher-idle\",\"value\":%.4f,\"unit\":\"%% of a core\",\"measured\":\"%.4f %% (short text), %.4f %% (10 MiB text), %.4f %% (image)\",\"floorValue\":%.4f,\"floor\":\"the same process without the watcher: %.4f %%\",\"ratio\":%.2f,\"goal\":\"<= 0.06 %% of a core above the floor, every case\",\"within\":%s,\"action\":\"copy nothing for a minute (watcher only)\"}\n", worst, small, large, image, base, base, (base > 0 ? worst / base : 0), (worst - base <= 0.06 ? "true" : "false")
}'
if [ -s "$WORK/image.err" ]; then
  echo "read-failure lines of the image run:"
  cat "$WORK/image.err"
fi
