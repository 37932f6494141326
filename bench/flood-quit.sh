#!/usr/bin/env bash
# Quits Beatwick of the ThreadSanitizer build while distributed notices flood in, RUNS times
# (40 unless given): each run starts Beatwick beside the stand-in player on a private session
# bus, in a home of its own, starts notice_flood, asks Beatwick to quit over the bus after a
# varying moment (0.1 to 1.5 s), and counts the run clean when Beatwick ends by itself with
# status 0 and ThreadSanitizer reported nothing. Prints each unclean run's report and the count.
#   bench/flood-quit.sh [TSAN_BUILD [RUNS]]    TSAN_BUILD defaults to build-tsan; notice_flood
#                                              comes from BUILD_DIR (build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tsan_build=$(cd "${1:-build-tsan}" && pwd)
runs=${2:-40}
flood="$(cd "${BUILD_DIR:-build}" && pwd)/bench/notice_flood"

for program in "$tsan_build/Beatwick" "$tsan_build/player-standin" "$flood"; do
  [ -x "$program" ] || { echo "flood-quit: $program is missing; build first" >&2; exit 1; }
done

if [ -z "${BEATWICK_FLOOD_QUIT_BUS:-}" ]; then
  exec env BEATWICK_FLOOD_QUIT_BUS=1 dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen
export BEATWICK_AUDIO=null
unset DISPLAY WAYLAND_DISPLAY
export TSAN_OPTIONS="suppressions=$root/.ci/tsan.supp:second_deadlock_stack=1:die_after_fork=0"

# shellcheck source=.ci/bus-session.sh
source "$root/.ci/bus-session.sh"
released() {
  ! owned "$1"
}

"$tsan_build/player-standin" 2>"$home/player.err" &
pids+=($!)
wait_until owned com.apple.iTunes
"$tsan_build/player-standin" --ctl play >/dev/null

clean=0
total_posted=0
for run in $(seq "$runs"); do
  "$tsan_build/Beatwick" 2>"$home/beatwick.err" &
  beatwick=$!
  wait_until owned com.orvo.Beatwick
  "$flood" >"$home/flood.out" &
  flooder=$!
  sleep "$(awk -v run="$run" 'BEGIN { srand(run); printf "%.2f", 0.1 + rand() * 1.4 }')"
  ask_beatwick_to_quit || true
  status=0
  ended "$beatwick" 120 || status=$?
  kill "$flooder" 2>/dev/null || true
  wait "$flooder" 2>/dev/null || true
  reports=$(grep -c 'WARNING: ThreadSanitizer' "$home/beatwick.err" || true)
  posted=$(grep -o '[0-9]* notices' "$home/flood.out" || echo "0 notices")
  total_posted=$((total_posted + ${posted% notices}))
  if [ "$status" -eq 0 ] && [ "$reports" -eq 0 ]; then
    clean=$((clean + 1))
  else
    echo "flood-quit: run $run: status $status, $reports ThreadSanitizer reports"
    grep -A 40 'WARNING: ThreadSanitizer' "$home/beatwick.err" | head -120 || true
  fi
  # Lets the daemon forget the last run's name before the next one takes it.
  wait_until released com.orvo.Beatwick
done
"$tsan_build/player-standin" --ctl quit >/dev/null || true
echo "flood-quit: $clean of $runs quits during a notice flood clean ($((total_posted / runs)) notices posted a run on average)"
[ "$clean" -eq "$runs" ]
