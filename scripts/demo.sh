#!/usr/bin/env bash
# Lists the rights of every object of the sample tree, on a scratch copy of it.
# Other options can be given: scripts/demo.sh -n '*.Sales.Acme' -t Admin.Acme -a Full_Name -r RC
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" >/dev/null
scratch="$(mktemp -d /tmp/larkspur-demo-XXXXXX)"
cp "$top/examples/acme.ldif" "$scratch/acme.ldif"
cd "$scratch"
echo "Scratch copy of the sample tree: $scratch/acme.ldif"
if [ $# -eq 0 ]; then set -- -v -s -n '*.Acme'; fi
status=0
LARKSPUR_DIRECTORY="$scratch/acme.ldif" "$top/build/larkspur" "$@" || status=$?
echo "Exit code $status; the scratch copy and any LARKSPUR.RPT are in $scratch"
exit $status
