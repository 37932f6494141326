#!/usr/bin/env bash
# Starts the stand-in player and Beatwick from a build folder, offscreen on a session bus of
# their own and in an empty home, asks Beatwick to quit over the bus once it runs, then the
# player; fails unless each ends by itself with status 0 within the bound.
#   .ci/start-and-quit.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

if [ -z "${BEATWICK_START_AND_QUIT_BUS:-}" ]; then
  exec env BEATWICK_START_AND_QUIT_BUS=1 dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
# shellcheck source=.ci/bus-session.sh
source "$(dirname "$0")/bus-session.sh"

"$build/player-standin" &
player=$!
wait_until owned com.apple.iTunes
"$build/player-standin" --ctl play >/dev/null

"$build/Beatwick" &
beatwick=$!
wait_until owned com.orvo.Beatwick
ask_beatwick_to_quit
status=0
ended "$beatwick" || status=$?
echo "start-and-quit: Beatwick ended with status $status"

"$build/player-standin" --ctl quit >/dev/null || true
player_status=0
ended "$player" || player_status=$?
echo "start-and-quit: the stand-in ended with status $player_status"
[ "$status" -eq 0 ] && [ "$player_status" -eq 0 ]
