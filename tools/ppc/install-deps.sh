#!/usr/bin/env bash
# Installs what the PowerPC cross build needs: the engine's packages and those of tools/ppc/deps.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../install-deps.sh"
"$here/../install-deps.sh" "$here/deps.txt"
