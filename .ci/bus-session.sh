# shellcheck shell=bash
# Sourced by the scripts that run Beatwick and the stand-in player on a session bus of their own:
# waiting for a bus name, for a process to end, and asking Beatwick to quit. Messages begin with the
# calling script's name.

# Whether a client owns the bus name.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
# Runs the command until it succeeds, up to 60 s, for the slowest sanitizer builds.
wait_until() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  echo "$(basename "$0" .sh): timed out waiting for: $*" >&2
  return 1
}
# Waits for the process to end by itself, up to SECONDS (60 unless given); its exit status, or 124
# after the bound, when it is killed.
#   ended PID [SECONDS]
ended() {
  local pid=$1
  for _ in $(seq $((${2:-60} * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && return 0 || return $?
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  return 124
}
# Answered on Beatwick's main thread: by then it has launched and runs its event loop.
ask_beatwick_to_quit() {
  dbus-send --session --print-reply=literal --reply-timeout=60000 --dest=com.orvo.Beatwick \
    /com/orvo/Application com.orvo.Application.Quit >/dev/null
}
