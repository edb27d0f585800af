#!/usr/bin/env bash
# Installs the Debian packages of a list (default tools/deps.txt) that are not installed yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "${1:-$here/deps.txt}"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  # Another set-up (run.sh and test.sh at once, or the system's own updates) may hold apt's locks:
  # wait for them rather than give up. apt-get waits for the package lock itself; the package lists'
  # lock is waited for here.
  lock_wait=(-o DPkg::Lock::Timeout=900)
  deadline=$((SECONDS + 900))
  until err=$($SUDO apt-get "${lock_wait[@]}" update -qq 2>&1 >/dev/null); do
    if [[ "$err" != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      echo "$err" >&2
      exit 1
    fi
    [[ -n "${waited:-}" ]] || echo "Waiting for another apt-get to finish..." >&2
    waited=1
    sleep 5
  done
  [[ -n "$err" ]] && echo "$err" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
