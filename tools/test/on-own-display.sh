#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb, one 1280 x 1024 screen, or with --two-screens
# a second of 800 x 600 too, for tests of what a second screen changes: ENGINE_TEST_SCREENS=2 tells
# them it is there). The server takes the first free display number itself (-displayfd), so runs side
# by side never race for one, and it ends with the command, whose status this answers.
#   tools/test/on-own-display.sh [--two-screens] COMMAND [ARGS...]
set -euo pipefail
screens=(-screen 0 1280x1024x24)
count=1
if [[ ${1:-} == --two-screens ]]; then
  screens+=(-screen 1 800x600x24)
  count=2
  shift
fi
ready=$(mktemp)
# Only a job this shell knows to run is signalled.
source "$(dirname "${BASH_SOURCE[0]}")/jobs.sh"
# The server runs in a process group of its own (job control on for its start only), away from the
# caller's input and output: were it ever left behind, it would hold no pipe that someone reads to
# its end. On the way out the group is asked to end, and killed if it has not within 10 s. Killed
# outright, this script runs no trap: the server then gets SIGTERM from the kernel as its parent
# dies (setpriv --pdeathsig); a parent that died before that was set is no longer the server's
# parent, and the server does not start.
set -m
setpriv --pdeathsig TERM -- sh -c '[ "$PPID" = "$0" ] && exec "$@"' "$$" \
  Xvfb -displayfd 3 -nolisten tcp "${screens[@]}" 3>"$ready" </dev/null >"$ready.log" 2>&1 &
server=$!
set +m
end_server() {
  if running "$server"; then
    kill -TERM -- -"$server" 2>/dev/null || true
    for ((i = 0; i < 100; ++i)); do
      running "$server" || break
      sleep 0.1
    done
    if running "$server"; then
      kill -KILL -- -"$server" 2>/dev/null || true
    fi
  fi
  wait "$server" 2>/dev/null || true
  rm -f "$ready" "$ready.log"
}
trap end_server EXIT
trap 'exit 143' TERM INT HUP
# The server writes its number's line once it accepts connections; a hang guard far above its start-up.
for ((i = 0; i < 600; ++i)); do
  [[ -s $ready && -z $(tail -c 1 "$ready") ]] && break
  if ! running "$server"; then
    echo "on-own-display.sh: Xvfb did not start:" >&2
    cat "$ready.log" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(<"$ready")
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "on-own-display.sh: Xvfb gave no display number within 60 s" >&2
  exit 1
fi
status=0
if ((count == 2)); then
  DISPLAY=":$number" ENGINE_TEST_SCREENS=2 "$@" || status=$?
else
  DISPLAY=":$number" "$@" || status=$?
fi
exit "$status"
