#!/usr/bin/env bash
# Rebuilds the sample game into a scratch folder with the tools of BUILD and checks that every file
# comes out byte-identical to the one committed in sample/, and that sample/ holds nothing else
# besides its sources (the scripts, the vertex programs, the README) and what the game writes there.
#
#   tools/sample/check-rebuild.sh BUILD
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$top/tools/sample/rebuild.sh" "$1" "$scratch" >/dev/null
status=0
while IFS= read -r -d '' file; do
  name=${file#"$scratch/"}
  if [[ ! -f "$top/sample/$name" ]]; then
    echo "rebuilt but not committed: sample/$name"; status=1
  elif ! cmp -s "$file" "$top/sample/$name"; then
    echo "differs from the rebuilt file: sample/$name"; status=1
  fi
done < <(find "$scratch" -type f -print0)
while IFS= read -r -d '' file; do
  name=${file#"$top/sample/"}
  case "$name" in
    *.lua | README.md | vtx_programs/* | prefs.prop | prefs.prop.bad | MetaStreamTemp_* | *.save) continue ;;
  esac
  [[ -f "$scratch/$name" ]] || { echo "committed but not rebuilt: sample/$name"; status=1; }
done < <(find "$top/sample" -type f -print0)
((status == 0)) && echo "sample/ matches its rebuild"
exit $status
